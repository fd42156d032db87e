/*
 * Reads the screen's pixels through Xlib and moves the pointer and keys by running xdotool
 * commands; both find the display through DISPLAY. A Screen owns one Xlib connection from open()
 * to its destructor. grab() copies the root window into a Picture, which holds its own bytes and
 * needs no display afterwards. find_window() combines the two: xdotool matches the title, then
 * Xlib gives the place and size.
 */
#include "screen.hpp"

#include "run_command.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stb/stb_image_write.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace orvexa::wine_window {
namespace {

Display* x(void* d) { return static_cast<Display*>(d); }

// Long enough for the program to draw a frame.
constexpr const char* kPause = "0.15";

// A shell word holding `text` exactly.
std::string quoted(const std::string& text) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote in the text closes the word, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void xdotool(const std::string& args) { test_support::run_command("xdotool " + args); }

}  // namespace

Picture::Picture(int width, int height, std::vector<std::uint8_t> rgb)
    : width_(width), height_(height), rgb_(std::move(rgb)) {}

theme::Color Picture::at(int px, int py) const {
  // A place off the picture gives a default Color, so holds() can scan an area that runs over an
  // edge without indexing outside rgb_.
  if (px < 0 || py < 0 || px >= width_ || py >= height_) return {};
  const auto* p = &rgb_[(static_cast<std::size_t>(py) * width_ + px) * 3];
  return {p[0], p[1], p[2], 255};
}

bool Picture::holds(Rect area, theme::Color c, int tolerance) const {
  for (int py = area.y; py < area.y + area.height; ++py) {
    for (int px = area.x; px < area.x + area.width; ++px) {
      const theme::Color p = at(px, py);
      if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance)
        return true;
    }
  }
  return false;
}

void Picture::save_png(const std::filesystem::path& file) const {
  stbi_write_png(file.string().c_str(), width_, height_, 3, rgb_.data(), width_ * 3);
}

std::unique_ptr<Screen> Screen::open() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return nullptr;
  return std::unique_ptr<Screen>(new Screen(d));
}

Screen::~Screen() { XCloseDisplay(x(display_)); }

Picture Screen::grab() const {
  Display* d = x(display_);
  const Window root = DefaultRootWindow(d);
  XWindowAttributes attrs{};
  XGetWindowAttributes(d, root, &attrs);
  XImage* image = XGetImage(d, root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
  if (!image) throw std::runtime_error("cannot read the screen");
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(attrs.width) * attrs.height * 3);
  std::size_t i = 0;
  for (int py = 0; py < attrs.height; ++py) {
    for (int px = 0; px < attrs.width; ++px) {
      const unsigned long v = XGetPixel(image, px, py);  // a 24-bit TrueColor screen
      // The shifts fit masks of 0xff0000, 0xff00 and 0xff: a pixel of 0x336699 is stored as 51,
      // 102, 153.
      rgb[i++] = static_cast<std::uint8_t>((v & image->red_mask) >> 16);
      rgb[i++] = static_cast<std::uint8_t>((v & image->green_mask) >> 8);
      rgb[i++] = static_cast<std::uint8_t>(v & image->blue_mask);
    }
  }
  XDestroyImage(image);
  return Picture(attrs.width, attrs.height, std::move(rgb));
}

std::optional<Rect> Screen::find_window(const std::string& title) const {
  const std::string ids = test_support::run_command("xdotool search --onlyvisible --name " + quoted("^" + title + "$"));
  if (ids.empty() || ids[0] < '0' || ids[0] > '9') return std::nullopt;
  // xdotool prints one id per line and stoul stops at the line end, so the first match is taken.
  const ::Window id = std::stoul(ids);
  Display* d = x(display_);
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(d, id, &attrs)) return std::nullopt;
  int sx = 0, sy = 0;
  ::Window child = 0;
  // The attributes' own x and y count from the parent, which may be a window manager's frame, so
  // the window's corner is translated to the root instead.
  XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &sx, &sy, &child);
  return Rect{sx, sy, attrs.width, attrs.height};
}

void Screen::click(int px, int py, int button) const {
  xdotool(fmt::format("mousemove {} {} sleep {} mousedown {} sleep {} mouseup {} sleep {}", px, py, kPause, button,
                      kPause, button, kPause));
}

void Screen::point_at(int px, int py) const { xdotool(fmt::format("mousemove {} {}", px, py)); }

void Screen::type(const std::string& text) const { xdotool("type --delay 40 " + quoted(text)); }

// Left unquoted, so several keys can go in one call, as in "End shift+Home".
void Screen::tap_key(const std::string& key) const { xdotool("key " + key); }

}  // namespace orvexa::wine_window
