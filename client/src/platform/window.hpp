#pragma once
// The native window: GLFW with an OpenGL renderer and the toolkit on top. The frame code sees
// it only as a UiContext, so the application state can be built and driven without a window.

#include "brand/brand.hpp"
#include "error/error.hpp"
#include "platform/input_queue.hpp"
#include "platform/repaint.hpp"

#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct GLFWwindow;

namespace orvexa::theme {
class FontLibrary;
}

namespace orvexa::platform {

// What the frame code needs from the window besides the toolkit's own input.
class UiContext : public platform::RepaintRequester {
 public:
  // Asks for another frame after `delay` at the latest; of one frame's requests the earliest
  // wins. Window thread only.
  virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
  // A repaint requester for other threads. It outlives the window harmlessly: once the window
  // is gone its requests do nothing.
  virtual std::shared_ptr<platform::RepaintRequester> repaint_handle() = 0;
  // The toolkit context the frame draws into.
  virtual ImGuiContext& imgui() = 0;
  // Local paths dropped onto the window since the previous frame.
  virtual const std::vector<std::filesystem::path>& dropped_files() const = 0;
  // Whether files from the desktop are being dragged over the window.
  virtual bool files_hovering() const = 0;
  // Characters texts of the state hold; the fonts get glyphs for those they lack before the
  // next frame, which is then drawn soon. Between frames only.
  virtual void show_characters(std::span<const char32_t> chars) = 0;
};

// The application object the window loop drives: one call per frame.
class FrameHandler {
 public:
  virtual ~FrameHandler() = default;
  virtual void update(UiContext& ui) = 0;
  // After each frame, before the next one begins: hands the window what the next frame needs
  // from it (characters new to the state).
  virtual void between_frames(UiContext&) {}
};

struct WindowOptions {
  std::string title;
  std::string app_id;     // the window class, so the desktop can group and name the window
  float width = 0;        // inner size, in points
  float height = 0;
  float min_width = 0;
  float min_height = 0;
  std::optional<brand::WindowIcon> icon;
  std::filesystem::path font_dir;
};

class Waker;

// One open window. Created hidden; `show` puts it on screen.
class Window final : public UiContext {
 public:
  // The frames the loop draws after one that woke it, took input or served a repaint request,
  // before it sleeps again. The toolkit fits a window to the content of the frame before, and
  // a dialog's scroll area follows its own content one frame before that: two.
  static constexpr int SETTLE_FRAMES = 2;

  static Result<std::unique_ptr<Window>> open(const WindowOptions& options);
  ~Window() override;

  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void show();
  bool close_requested() const;

  // Sleeps until there is something to draw: input, a repaint request from any thread, or the
  // time of a timed repaint. After a wake-up, and after a frame that took queued input or served
  // a repaint request, it lets a few frames through so the toolkit can settle (hover and layout
  // changes, and what a click or an event changed, show a frame or two late), then sleeps again.
  void wait();
  // Whether frames are still due before the loop may sleep (the toolkit settling).
  bool settling() const { return settle_frames_ > 0; }
  // Runs one frame: `draw`, then `present`.
  void frame(FrameHandler& handler);
  // Input, the handler's update and rendering into the back buffer.
  void draw(FrameHandler& handler);
  // Puts the drawn frame on screen.
  void present();

  // The handler the window draws with when the system asks for a redraw between frames
  // (none: such requests wait for the next frame).
  void set_handler(FrameHandler* handler);

  // Pixels per point of the monitor the window was opened on.
  float content_scale() const { return scale_; }
  GLFWwindow* handle() const { return window_; }

  void request_repaint() override;
  void request_repaint_after(std::chrono::milliseconds delay) override;
  std::shared_ptr<platform::RepaintRequester> repaint_handle() override;
  ImGuiContext& imgui() override { return *imgui_; }
  const std::vector<std::filesystem::path>& dropped_files() const override { return dropped_; }
  bool files_hovering() const override { return false; }  // GLFW reports drops, not hovering
  void show_characters(std::span<const char32_t> chars) override;

 private:
  Window() = default;
  static void on_drop(GLFWwindow* window, int count, const char** paths);
  static void on_refresh(GLFWwindow* window);
  // Pointer, button, key and character events go to the input queue; scrolling and focus
  // straight to the toolkit's backend.
  void install_input_callbacks();
  static void on_cursor_pos(GLFWwindow* window, double x, double y);
  static void on_cursor_enter(GLFWwindow* window, int entered);
  static void on_mouse_button(GLFWwindow* window, int button, int action, int mods);
  static void on_key(GLFWwindow* window, int key, int scancode, int action, int mods);
  static void on_char(GLFWwindow* window, unsigned int c);
  static const char* clipboard_text(void* self);
  static void set_clipboard_text(void* self, const char* text);
  // Rebuilds the font atlas and its texture when characters new to it were asked for.
  void refresh_fonts();
  // The toolkit's input for the frame about to begin: the backend's display size and time,
  // and the queue's events instead of the pointer and buttons the backend polls. True when
  // the frame takes input.
  bool new_input_frame();

  GLFWwindow* window_ = nullptr;
  ImGuiContext* imgui_ = nullptr;
  std::unique_ptr<theme::FontLibrary> fonts_;  // outlives the toolkit context, whose atlas reads it
  bool backends_ready_ = false;
  bool in_frame_ = false;
  FrameHandler* handler_ = nullptr;
  float scale_ = 1.0f;
  std::shared_ptr<Waker> waker_;
  std::optional<std::chrono::steady_clock::time_point> next_repaint_;
  int settle_frames_ = 0;
  std::vector<std::filesystem::path> dropped_;
  std::vector<std::filesystem::path> incoming_drops_;
  InputQueue input_;
};

// The whole window life: opens the window hidden, builds the application with `create`, shows
// the window and runs frames until the user closes it. Any failure of the window layer or of
// `create` comes back as the error.
using CreateApp = std::function<Result<std::unique_ptr<FrameHandler>>(UiContext&)>;
Status run_window(const WindowOptions& options, const CreateApp& create);

}  // namespace orvexa::platform
