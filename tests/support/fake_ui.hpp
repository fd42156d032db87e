#pragma once
// A window stand-in for headless tests and benchmarks: a real toolkit context with a built font atlas, and a
// record of the repaint requests a frame makes. With a font folder it carries the program's own fonts and
// rebuilds their atlas between frames as the window does; without one the toolkit's built-in font. Events
// fed to `input` reach the toolkit as the window's do; tests may also set the toolkit's input directly.

#include "platform/input_queue.hpp"
#include "platform/window.hpp"
#include "theme/fonts.hpp"

#include <imgui.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace orvexa::testing {

class CountingRepaint final : public platform::RepaintRequester {
 public:
  void request_repaint() override { ++count; }
  std::atomic<int> count{0};
};

class FakeUi final : public platform::UiContext {
 public:
  explicit FakeUi(const std::optional<std::filesystem::path>& font_dir = std::nullopt)
      : ctx_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1260, 800};
    io.DeltaTime = 1.0f / 60.0f;
    if (font_dir) {
      fonts_ = std::make_unique<theme::FontLibrary>(*font_dir, 1.0f);
      fonts_->install(*io.Fonts);
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~FakeUi() override { ImGui::DestroyContext(ctx_); }

  // Runs one frame of `handler` and returns the delays it asked for.
  std::vector<std::chrono::milliseconds> frame(platform::FrameHandler& handler) {
    ImGui::SetCurrentContext(ctx_);
    show_characters(input.waiting_characters());
    if (fonts_ && fonts_->stale()) {
      fonts_->rebuild(*ImGui::GetIO().Fonts);
      ++atlas_builds;
    }
    delays.clear();
    input.replay(ImGui::GetIO());
    ImGui::NewFrame();
    handler.update(*this);
    ImGui::Render();
    dropped.clear();
    handler.between_frames(*this);
    if (input.waiting()) request_repaint();
    return delays;
  }

  void request_repaint() override { repaints->request_repaint(); }
  void request_repaint_after(std::chrono::milliseconds d) override { delays.push_back(d); }
  std::shared_ptr<platform::RepaintRequester> repaint_handle() override { return repaints; }
  ImGuiContext& imgui() override { return *ctx_; }
  const std::vector<std::filesystem::path>& dropped_files() const override { return dropped; }
  bool files_hovering() const override { return hovering; }
  void show_characters(std::span<const char32_t> chars) override {
    if (fonts_ && fonts_->want(chars)) request_repaint();
  }

  platform::InputQueue input;
  std::shared_ptr<CountingRepaint> repaints = std::make_shared<CountingRepaint>();
  std::vector<std::chrono::milliseconds> delays;
  std::vector<std::filesystem::path> dropped;
  bool hovering = false;
  int atlas_builds = 0;  // rebuilds between frames, the first build not counted

 private:
  std::unique_ptr<theme::FontLibrary> fonts_;  // outlives the context, whose atlas reads it
  ImGuiContext* ctx_;
};

}  // namespace orvexa::testing
