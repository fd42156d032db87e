#pragma once
// The window system's pointer, button, key and character events in arrival order, handed to
// the toolkit a frame at a time. Dear ImGui 1.86 reads button and key state once a frame, so a
// press and release that both came between two frames would never be seen. Here a frame takes
// the events in order up to the first one that would undo or reorder what it already took: a
// second change of the same button or key, a move after a button changed (a click stays where
// it was pressed), a key after a button or typed text, a key's release after a key's press (a
// chord is seen whole), typed text after a key or a button. The rest wait for the next frame,
// which the window draws at once while `waiting` holds.

#include <imgui.h>

#include <cstdint>
#include <deque>
#include <string>
#include <variant>

namespace orvexa::platform {

enum class Press : std::uint8_t { Down, Up };

class InputQueue {
 public:
  // In window coordinates, as the toolkit's pointer position.
  void pointer_moved(float x, float y);
  // The pointer left the window: no position, unless a button is held (a drag goes on outside).
  void pointer_left();
  // 0 primary, 1 secondary, 2 middle; buttons the toolkit has no slot for are dropped.
  void button(int index, Press press);
  // A key by its GLFW key code, as the toolkit's KeysDown takes it; unknown keys are dropped.
  void key(int code, Press press);
  void character(char32_t c);

  // Gives the toolkit one frame's share of the events; true when there was any. Call before
  // its NewFrame.
  bool replay(ImGuiIO& io);
  // Whether events wait for a later frame.
  bool waiting() const { return !events_.empty(); }
  // The characters typed but not replayed yet, whose glyphs a frame may need soon.
  std::u32string waiting_characters() const;

 private:
  struct PointerAt {
    ImVec2 pos;
  };
  struct PointerLeft {};
  struct Button {
    int index;
    Press press;
  };
  struct Key {
    int code;
    Press press;
  };
  struct Character {
    char32_t c;
  };
  using Event = std::variant<PointerAt, PointerLeft, Button, Key, Character>;

  std::deque<Event> events_;
};

}  // namespace orvexa::platform
