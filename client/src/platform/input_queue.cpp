/*
 * Buffers window input and feeds it to ImGui in order, spread over several replay() calls where
 * one would lose something. ImGui sees only the state left by a replay, so a press and release
 * applied together would vanish. replay() therefore stops at the first event that clashes with one
 * already applied and leaves it, with all after it, for the next call.
 */
#include "platform/input_queue.hpp"

#include "variant/overloaded.hpp"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <bitset>
#include <cfloat>
#include <iterator>

namespace orvexa::platform {
namespace {

// Sizes of ImGui's own state arrays. button() and key() drop indexes outside them, such as GLFW's
// unknown key, -1, so replay() can index without checks.
constexpr int BUTTONS = IM_ARRAYSIZE(ImGuiIO::MouseDown);
constexpr int KEYS = IM_ARRAYSIZE(ImGuiIO::KeysDown);

// As the toolkit's GLFW backend sets them: from the keys held, either side.
void set_modifiers(ImGuiIO& io) {
  const auto held = [&](int left, int right) { return io.KeysDown[left] || io.KeysDown[right]; };
  io.KeyCtrl = held(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
  io.KeyShift = held(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT);
  io.KeyAlt = held(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT);
#ifdef _WIN32
  io.KeySuper = false;
#else
  io.KeySuper = held(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER);
#endif
}

}  // namespace

void InputQueue::pointer_moved(float x, float y) { events_.emplace_back(PointerAt{{x, y}}); }

void InputQueue::pointer_left() { events_.emplace_back(PointerLeft{}); }

void InputQueue::button(int index, Press press) {
  if (index >= 0 && index < BUTTONS) events_.emplace_back(Button{index, press});
}

void InputQueue::key(int code, Press press) {
  if (code >= 0 && code < KEYS) events_.emplace_back(Key{code, press});
}

void InputQueue::character(char32_t c) { events_.emplace_back(Character{c}); }

// Only looks: the characters stay queued for replay(), in typing order.
std::u32string InputQueue::waiting_characters() const {
  std::u32string out;
  for (const Event& e : events_) {
    if (const auto* typed = std::get_if<Character>(&e)) out.push_back(typed->c);
  }
  return out;
}

bool InputQueue::replay(ImGuiIO& io) {
  std::bitset<BUTTONS> buttons_changed;
  std::bitset<KEYS> keys_changed;
  bool key_pressed = false;
  bool typed = false;
  bool took_any = false;
  while (!events_.empty()) {
    const bool took = std::visit(
        Overloaded{
            [&](const PointerAt& p) {
              // Moves in a row collapse into the last one, but a move after a click waits, so that
              // the click is seen where it happened.
              if (buttons_changed.any() || keys_changed.any() || typed) return false;
              io.MousePos = p.pos;
              return true;
            },
            [&](const PointerLeft&) {
              if (buttons_changed.any() || keys_changed.any() || typed) return false;
              // While a button is down the old position is kept, so a drag goes on outside the
              // window. The event is used up either way. -FLT_MAX is ImGui's mark for no pointer.
              if (std::none_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool d) { return d; })) {
                io.MousePos = {-FLT_MAX, -FLT_MAX};
              }
              return true;
            },
            [&](const Button& b) {
              // A fast click on button 0 takes two replays: the first applies the press, the
              // second the release. Different buttons can change in the same one.
              if (buttons_changed[b.index]) return false;
              io.MouseDown[b.index] = b.press == Press::Down;
              buttons_changed.set(b.index);
              return true;
            },
            [&](const Key& k) {
              // A release after a press waits too: Ctrl let go before its letter still makes a
              // Ctrl+letter.
              const bool release = k.press == Press::Up;
              // For Ctrl down, C down, Ctrl up, C up, the first replay applies both presses and
              // the second both releases.
              if (keys_changed[k.code] || buttons_changed.any() || typed || (release && key_pressed)) return false;
              io.KeysDown[k.code] = !release;
              keys_changed.set(k.code);
              key_pressed = key_pressed || !release;
              return true;
            },
            [&](const Character& c) {
              if (keys_changed.any() || buttons_changed.any()) return false;
              io.AddInputCharacter(static_cast<unsigned int>(c.c));
              typed = true;
              return true;
            },
        },
        events_.front());
    if (!took) break;
    events_.pop_front();
    took_any = true;
  }
  // Done after the loop, so that the modifiers reflect every key applied in this replay.
  if (keys_changed.any()) set_modifiers(io);
  return took_any;
}

}  // namespace orvexa::platform
