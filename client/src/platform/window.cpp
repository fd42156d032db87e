#include "platform/window.hpp"

#include "text/path_text.hpp"
#include "text/utf8.hpp"
#include "theme/fonts.hpp"

#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <GLFW/glfw3.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cmath>
#include <mutex>

namespace orvexa::platform {
namespace {

// GLFW reports failures through a callback; the last text becomes the error's cause.
std::mutex g_error_mutex;
std::string g_last_glfw_error;

void on_glfw_error(int code, const char* description) {
  std::lock_guard lock(g_error_mutex);
  g_last_glfw_error = fmt::format("{} (GLFW error {:#x})", description ? description : "unknown", code);
}

Error glfw_error(std::string step) {
  std::lock_guard lock(g_error_mutex);
  std::string cause = g_last_glfw_error.empty() ? "no reason given" : g_last_glfw_error;
  g_last_glfw_error.clear();
  return Error(std::move(cause)).context(std::move(step));
}

Press press_of(int action) { return action == GLFW_RELEASE ? Press::Up : Press::Down; }

Window* window_of(GLFWwindow* window) { return static_cast<Window*>(glfwGetWindowUserPointer(window)); }

}  // namespace

// The thread-safe half of the window: a flag that a repaint is wanted, and an empty event that
// wakes the loop out of its wait. Closed when the window goes, after which it does nothing.
class Waker final : public platform::RepaintRequester {
 public:
  void request_repaint() override {
    pending_.store(true);
    std::lock_guard lock(mutex_);
    if (open_) glfwPostEmptyEvent();
  }
  bool take() { return pending_.exchange(false); }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  std::atomic<bool> pending_{false};
  std::mutex mutex_;
  bool open_ = true;
};

Result<std::unique_ptr<Window>> Window::open(const WindowOptions& options) {
  glfwSetErrorCallback(on_glfw_error);
  if (!glfwInit()) return glfw_error("failed to initialise the window system");

  std::unique_ptr<Window> w(new Window());
  w->waker_ = std::make_shared<Waker>();

  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
  w->window_ = glfwCreateWindow(static_cast<int>(std::lround(options.width)),
                                static_cast<int>(std::lround(options.height)), options.title.c_str(),
                                nullptr, nullptr);
  if (!w->window_) {
    auto err = glfw_error("failed to create the window");
    glfwTerminate();
    return err;
  }
  glfwSetWindowUserPointer(w->window_, w.get());

  float sx = 1.0f, sy = 1.0f;
  glfwGetWindowContentScale(w->window_, &sx, &sy);
  const float scale = std::max(sx, sy);
  w->scale_ = std::isfinite(scale) ? std::clamp(scale, 1.0f, 4.0f) : 1.0f;
  glfwSetWindowSizeLimits(w->window_, static_cast<int>(std::lround(options.min_width * w->scale_)),
                          static_cast<int>(std::lround(options.min_height * w->scale_)), GLFW_DONT_CARE,
                          GLFW_DONT_CARE);
  if (options.icon && options.icon->width > 0 &&
      options.icon->rgba.size() == static_cast<std::size_t>(options.icon->width * options.icon->height * 4)) {
    GLFWimage image{options.icon->width, options.icon->height,
                    const_cast<unsigned char*>(options.icon->rgba.data())};
    glfwSetWindowIcon(w->window_, 1, &image);
  }
  glfwSetDropCallback(w->window_, &Window::on_drop);
  glfwSetWindowRefreshCallback(w->window_, &Window::on_refresh);

  glfwMakeContextCurrent(w->window_);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  w->imgui_ = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of the toolkit is kept between runs
  io.LogFilename = nullptr;
  // The loop sleeps while nothing happens, so a blinking caret would freeze half the time.
  io.ConfigInputTextCursorBlink = false;
  w->fonts_ = std::make_unique<theme::FontLibrary>(options.font_dir, w->scale_);
  w->fonts_->install(*io.Fonts);

  if (!ImGui_ImplGlfw_InitForOpenGL(w->window_, false)) {
    return Error("the toolkit's window backend did not start");
  }
  w->install_input_callbacks();
  // Pasted text may hold characters the fonts lack.
  io.GetClipboardTextFn = &Window::clipboard_text;
  io.SetClipboardTextFn = &Window::set_clipboard_text;
  io.ClipboardUserData = w.get();
  if (!ImGui_ImplOpenGL3_Init("#version 130")) {
    ImGui_ImplGlfw_Shutdown();
    return Error("the toolkit's OpenGL renderer did not start");
  }
  w->backends_ready_ = true;
  w->settle_frames_ = SETTLE_FRAMES;
  return w;
}

Window::~Window() {
  if (waker_) waker_->close();
  if (imgui_) {
    ImGui::SetCurrentContext(imgui_);
    if (backends_ready_) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplGlfw_Shutdown();
    }
    ImGui::DestroyContext(imgui_);
  }
  if (window_) glfwDestroyWindow(window_);
  glfwTerminate();
}

void Window::on_drop(GLFWwindow* window, int count, const char** paths) {
  auto* self = window_of(window);
  if (!self) return;
  for (int i = 0; i < count; ++i) {
    std::string_view p(paths[i]);  // UTF-8 from GLFW
    self->incoming_drops_.push_back(text::utf8_to_path(p));
    self->show_characters(text::code_points(p));
  }
}

const char* Window::clipboard_text(void* self) {
  auto* w = static_cast<Window*>(self);
  const char* text = glfwGetClipboardString(w->window_);
  if (text) w->show_characters(text::code_points(text));
  return text;
}

void Window::set_clipboard_text(void* self, const char* text) {
  glfwSetClipboardString(static_cast<Window*>(self)->window_, text);
}

void Window::show_characters(std::span<const char32_t> chars) {
  if (fonts_->want(chars)) waker_->request_repaint();
}

void Window::refresh_fonts() {
  if (!fonts_->stale()) return;
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  // Before the first frame the renderer has no texture yet; it makes one from the atlas then.
  const bool uploaded = atlas.TexID != ImTextureID{};
  if (uploaded) ImGui_ImplOpenGL3_DestroyFontsTexture();
  fonts_->rebuild(atlas);
  if (uploaded) ImGui_ImplOpenGL3_CreateFontsTexture();
}

// Some systems hold the loop inside the event wait while the user drags the window's edge;
// drawing here keeps the content following the new size.
void Window::on_refresh(GLFWwindow* window) {
  auto* self = window_of(window);
  if (self && self->handler_ && !self->in_frame_) self->frame(*self->handler_);
}

void Window::install_input_callbacks() {
  glfwSetCursorPosCallback(window_, &Window::on_cursor_pos);
  glfwSetCursorEnterCallback(window_, &Window::on_cursor_enter);
  glfwSetMouseButtonCallback(window_, &Window::on_mouse_button);
  glfwSetKeyCallback(window_, &Window::on_key);
  glfwSetCharCallback(window_, &Window::on_char);
  glfwSetScrollCallback(window_, ImGui_ImplGlfw_ScrollCallback);
  glfwSetWindowFocusCallback(window_, ImGui_ImplGlfw_WindowFocusCallback);
}

void Window::on_cursor_pos(GLFWwindow* window, double x, double y) {
  if (auto* self = window_of(window)) self->input_.pointer_moved(static_cast<float>(x), static_cast<float>(y));
}

void Window::on_cursor_enter(GLFWwindow* window, int entered) {
  auto* self = window_of(window);
  if (!self) return;
  ImGui_ImplGlfw_CursorEnterCallback(window, entered);
  if (!entered) {
    self->input_.pointer_left();
    return;
  }
  double x = 0, y = 0;
  glfwGetCursorPos(window, &x, &y);
  self->input_.pointer_moved(static_cast<float>(x), static_cast<float>(y));
}

void Window::on_mouse_button(GLFWwindow* window, int button, int action, int) {
  if (auto* self = window_of(window)) self->input_.button(button, press_of(action));
}

void Window::on_key(GLFWwindow* window, int key, int, int action, int) {
  auto* self = window_of(window);
  if (!self || action == GLFW_REPEAT) return;  // the toolkit repeats held keys itself
  self->input_.key(key, press_of(action));
}

void Window::on_char(GLFWwindow* window, unsigned int c) {
  if (auto* self = window_of(window)) self->input_.character(static_cast<char32_t>(c));
}

bool Window::new_input_frame() {
  ImGuiIO& io = ImGui::GetIO();
  const ImVec2 pointer = io.MousePos;
  bool buttons[IM_ARRAYSIZE(io.MouseDown)];
  std::copy(std::begin(io.MouseDown), std::end(io.MouseDown), buttons);
  ImGui_ImplGlfw_NewFrame();
  io.MousePos = pointer;
  std::copy(std::begin(buttons), std::end(buttons), io.MouseDown);
  return input_.replay(io);
}

void Window::set_handler(FrameHandler* handler) { handler_ = handler; }

void Window::show() { glfwShowWindow(window_); }

bool Window::close_requested() const { return glfwWindowShouldClose(window_); }

void Window::wait() {
  if (settle_frames_ > 0) {
    --settle_frames_;
    glfwPollEvents();
    return;
  }
  if (!waker_->take()) {
    if (next_repaint_) {
      auto left = std::chrono::duration<double>(*next_repaint_ - std::chrono::steady_clock::now()).count();
      if (left > 0) glfwWaitEventsTimeout(left);
      else glfwPollEvents();
      // A timed repaint needs no settling frames; input that woke the wait does.
      if (std::chrono::steady_clock::now() >= *next_repaint_) {
        settle_frames_ = 0;
        return;
      }
    } else {
      glfwWaitEvents();
    }
  } else {
    glfwPollEvents();
  }
  settle_frames_ = SETTLE_FRAMES;
}

void Window::frame(FrameHandler& handler) {
  draw(handler);
  present();
}

void Window::draw(FrameHandler& handler) {
  ImGui::SetCurrentContext(imgui_);
  show_characters(input_.waiting_characters());  // typed text is drawn with glyphs at once
  refresh_fonts();
  in_frame_ = true;
  // This frame serves every request made so far. One that came while the loop was letting
  // frames through, rather than waking it, still needs the settling frames after it.
  if (waker_->take()) settle_frames_ = SETTLE_FRAMES;
  dropped_.swap(incoming_drops_);
  incoming_drops_.clear();
  next_repaint_.reset();

  ImGui_ImplOpenGL3_NewFrame();
  const bool took_input = new_input_frame();
  ImGui::NewFrame();
  handler.update(*this);
  ImGui::Render();

  int fb_w = 0, fb_h = 0;
  glfwGetFramebufferSize(window_, &fb_w, &fb_h);
  glViewport(0, 0, fb_w, fb_h);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  dropped_.clear();
  in_frame_ = false;
  handler.between_frames(*this);
  if (input_.waiting()) waker_->request_repaint();  // a release queued behind its press
  // What the input changed shows fully only in the frames after it.
  if (took_input) settle_frames_ = SETTLE_FRAMES;
}

void Window::present() { glfwSwapBuffers(window_); }

void Window::request_repaint() { waker_->request_repaint(); }

void Window::request_repaint_after(std::chrono::milliseconds delay) {
  auto at = std::chrono::steady_clock::now() + delay;
  if (!next_repaint_ || at < *next_repaint_) next_repaint_ = at;
}

std::shared_ptr<platform::RepaintRequester> Window::repaint_handle() { return waker_; }

Status run_window(const WindowOptions& options, const CreateApp& create) {
  auto window = Window::open(options);
  if (!window) return std::move(window).error();
  auto app = create(**window);
  if (!app) return std::move(app).error().context("failed to build the application");
  (*window)->set_handler(app->get());
  (*window)->show();
  while (!(*window)->close_requested()) {
    (*window)->frame(**app);
    if ((*window)->close_requested()) break;  // closed from inside the frame: no need to sleep
    (*window)->wait();
  }
  // The application (and the backend it owns) goes before the window it draws into.
  (*window)->set_handler(nullptr);
  app->reset();
  return ok_status();
}

}  // namespace orvexa::platform
