#pragma once
// The X display a program under Wine draws on, seen and worked from outside as a person does:
// its pixels read back, windows found by title, and the pointer and keys moved by xdotool.

#include "theme/palette.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvexa::wine_window {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// One picture of the whole screen.
class Picture {
 public:
  Picture(int width, int height, std::vector<std::uint8_t> rgb);
  int width() const { return width_; }
  int height() const { return height_; }
  theme::Color at(int x, int y) const;
  // Whether some pixel of `area` is within `tolerance` of `colour` in every channel.
  bool holds(Rect area, theme::Color colour, int tolerance = 2) const;
  void save_png(const std::filesystem::path& file) const;

 private:
  int width_, height_;
  std::vector<std::uint8_t> rgb_;
};

class Screen {
 public:
  // The display named by DISPLAY; none when it cannot be opened.
  static std::unique_ptr<Screen> open();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Picture grab() const;
  // The first window whose title is exactly `title`, where it is on the screen.
  std::optional<Rect> find_window(const std::string& title) const;

  // Moves the pointer to (x, y), then presses and releases a button there, pausing a few of the
  // program's frames between: the toolkit must have seen the pointer over an item before a
  // press counts for it.
  void click(int x, int y, int button = 1) const;
  // Moves the pointer to (x, y) and presses nothing.
  void point_at(int x, int y) const;
  // Types text as key presses, which reach the program as characters.
  void type(const std::string& text) const;
  // Quick key presses, for the native dialogs that take every key event as it comes.
  void tap_key(const std::string& key) const;

 private:
  explicit Screen(void* display) : display_(display) {}
  void* display_;
};

// Waits until `ready` holds, checking every 100 ms; false after `limit`.
template <typename Ready>
bool wait_for(Ready ready, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

}  // namespace orvexa::wine_window
