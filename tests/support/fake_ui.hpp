#pragma once
// A window stand-in for headless tests and benchmarks: a real toolkit context with a built font atlas, and a
// record of the repaint requests a frame makes.

#include "platform/window.hpp"

#include <imgui.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace orvexa::testing {

class CountingRepaint final : public platform::RepaintRequester {
 public:
  void request_repaint() override { ++count; }
  std::atomic<int> count{0};
};

class FakeUi final : public platform::UiContext {
 public:
  FakeUi() : ctx_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1260, 800};
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~FakeUi() override { ImGui::DestroyContext(ctx_); }

  // Runs one frame of `handler` and returns the delays it asked for.
  std::vector<std::chrono::milliseconds> frame(platform::FrameHandler& handler) {
    ImGui::SetCurrentContext(ctx_);
    delays.clear();
    ImGui::NewFrame();
    handler.update(*this);
    ImGui::Render();
    dropped.clear();
    return delays;
  }

  void request_repaint() override { repaints->request_repaint(); }
  void request_repaint_after(std::chrono::milliseconds d) override { delays.push_back(d); }
  std::shared_ptr<platform::RepaintRequester> repaint_handle() override { return repaints; }
  ImGuiContext& imgui() override { return *ctx_; }
  const std::vector<std::filesystem::path>& dropped_files() const override { return dropped; }
  bool files_hovering() const override { return hovering; }

  std::shared_ptr<CountingRepaint> repaints = std::make_shared<CountingRepaint>();
  std::vector<std::chrono::milliseconds> delays;
  std::vector<std::filesystem::path> dropped;
  bool hovering = false;

 private:
  ImGuiContext* ctx_;
};

}  // namespace orvexa::testing
