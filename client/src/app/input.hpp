#pragma once
// What the user did in one frame, as the controller reads it: filled by the window layer from
// the window toolkit, and by tests directly.

#include "app/geometry.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvexa::app {

// Key codes are GLFW's; the window layer checks that they match. Letters are the letters the
// keyboard layout puts on the key, not the key's position.
namespace key {
inline constexpr int A = 65, C = 67, H = 72, L = 76, S = 83, V = 86, X = 88;
inline constexpr int Escape = 256, Enter = 257, Backspace = 259, Delete = 261, Right = 262, Left = 263;
inline constexpr int F2 = 291, F5 = 294, KeypadEnter = 335;
}  // namespace key

struct KeyModifiers {
  bool alt = false, ctrl = false, shift = false, command = false;  // command: Ctrl here
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2 };
inline constexpr std::size_t POINTER_BUTTONS = 3;

struct FrameInput {
  std::vector<int> keys_pressed;  // pressed in this frame, key repeats included
  KeyModifiers modifiers;
  std::vector<std::string> pasted_texts;                // pasted into the window, not into a field
  std::vector<std::filesystem::path> dropped_paths;     // dropped from the desktop this frame
  bool files_hovering = false;                          // desktop items dragged over the window
  std::optional<Vec2> pointer;                          // none while the pointer is outside
  std::array<bool, POINTER_BUTTONS> pressed{};          // went down this frame
  std::array<bool, POINTER_BUTTONS> released{};         // went up this frame
  bool text_field_focused = false;                      // a text field wants the keyboard

  bool key(int code) const { return std::find(keys_pressed.begin(), keys_pressed.end(), code) != keys_pressed.end(); }
  bool button_released(PointerButton b) const { return released[static_cast<std::size_t>(b)]; }
  bool any_button_released() const { return std::any_of(released.begin(), released.end(), [](bool r) { return r; }); }
};

}  // namespace orvexa::app
