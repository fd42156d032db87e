// The input queue on its own: events that all arrived before one frame, and what each frame
// after hands the toolkit.

#include "platform/input_queue.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace orvexa::platform {
namespace {

// What one frame sees of the input the cases use.
struct Seen {
  ImVec2 pointer{-FLT_MAX, -FLT_MAX};
  bool primary = false, secondary = false;
  bool enter = false, backspace = false, v = false, ctrl = false;
  std::u32string typed{};

  friend bool operator==(const Seen& a, const Seen& b) {
    return a.pointer.x == b.pointer.x && a.pointer.y == b.pointer.y && a.primary == b.primary &&
           a.secondary == b.secondary && a.enter == b.enter && a.backspace == b.backspace && a.v == b.v &&
           a.ctrl == b.ctrl && a.typed == b.typed;
  }
  friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
    os << "pointer (" << s.pointer.x << ", " << s.pointer.y << ") buttons " << s.primary << s.secondary << " enter "
       << s.enter << " backspace " << s.backspace << " v " << s.v << " ctrl " << s.ctrl << " typed";
    for (char32_t c : s.typed) os << ' ' << static_cast<std::uint32_t>(c);
    return os;
  }
};

// One frame: the queue's share of the events, read as the toolkit would, then its typed text
// taken as a text field would.
Seen frame(InputQueue& q, ImGuiIO& io) {
  EXPECT_TRUE(q.replay(io));
  Seen s{io.MousePos, io.MouseDown[0], io.MouseDown[1], io.KeysDown[GLFW_KEY_ENTER], io.KeysDown[GLFW_KEY_BACKSPACE],
         io.KeysDown[GLFW_KEY_V], io.KeyCtrl, {}};
  for (ImWchar c : io.InputQueueCharacters) s.typed.push_back(static_cast<char32_t>(c));
  io.InputQueueCharacters.resize(0);
  return s;
}

const ImVec2 AT{300, 40};
const ImVec2 LATER{310, 45};

TEST(InputQueue, EveryPressIsSeenByAFrameAndItsReleaseByALaterOne) {
  using P = Press;
  struct Case {
    const char* name;
    std::function<void(InputQueue&)> events;  // all before the first frame
    std::vector<Seen> frames;
  };
  const Case cases[] = {
      {"a click",
       [](InputQueue& q) {
         q.pointer_moved(AT.x, AT.y);
         q.button(0, P::Down);
         q.button(0, P::Up);
       },
       {{.pointer = AT, .primary = true}, {.pointer = AT}}},
      {"a click right after a jump, moving before its release",
       [](InputQueue& q) {
         q.pointer_moved(5, 5);
         q.pointer_moved(AT.x, AT.y);
         q.button(0, P::Down);
         q.pointer_moved(LATER.x, LATER.y);
         q.button(0, P::Up);
       },
       {{.pointer = AT, .primary = true}, {.pointer = LATER}}},
      {"a double click",
       [](InputQueue& q) {
         q.pointer_moved(AT.x, AT.y);
         for (int i = 0; i < 2; ++i) {
           q.button(0, P::Down);
           q.button(0, P::Up);
         }
       },
       {{.pointer = AT, .primary = true}, {.pointer = AT}, {.pointer = AT, .primary = true}, {.pointer = AT}}},
      {"two buttons pressed together",
       [](InputQueue& q) {
         q.pointer_moved(AT.x, AT.y);
         q.button(1, P::Down);
         q.button(0, P::Down);
         q.button(1, P::Up);
         q.button(0, P::Up);
       },
       {{.pointer = AT, .primary = true, .secondary = true}, {.pointer = AT}}},
      {"Enter", [](InputQueue& q) { q.key(GLFW_KEY_ENTER, P::Down), q.key(GLFW_KEY_ENTER, P::Up); },
       {{.enter = true}, {}}},
      {"Ctrl+V",
       [](InputQueue& q) {
         q.key(GLFW_KEY_LEFT_CONTROL, P::Down);
         q.key(GLFW_KEY_V, P::Down);
         q.key(GLFW_KEY_V, P::Up);
         q.key(GLFW_KEY_LEFT_CONTROL, P::Up);
       },
       {{.v = true, .ctrl = true}, {}}},
      {"Ctrl+V with Ctrl let go first, as xdotool sends it",
       [](InputQueue& q) {
         q.key(GLFW_KEY_LEFT_CONTROL, P::Down);
         q.key(GLFW_KEY_V, P::Down);
         q.key(GLFW_KEY_LEFT_CONTROL, P::Up);
         q.key(GLFW_KEY_V, P::Up);
       },
       {{.v = true, .ctrl = true}, {}}},
      {"typing with a correction keeps its order",
       [](InputQueue& q) {
         q.character(U'a');
         q.character(U'b');
         q.key(GLFW_KEY_BACKSPACE, P::Down);
         q.key(GLFW_KEY_BACKSPACE, P::Up);
         q.character(U'日');
       },
       {{.typed = U"ab"}, {.backspace = true}, {}, {.typed = U"日"}}},
      {"a key after a click waits for the next frame",
       [](InputQueue& q) {
         q.pointer_moved(AT.x, AT.y);
         q.button(0, P::Down);
         q.key(GLFW_KEY_ENTER, P::Down);
         q.button(0, P::Up);
         q.key(GLFW_KEY_ENTER, P::Up);
       },
       {{.pointer = AT, .primary = true}, {.pointer = AT, .enter = true}, {.pointer = AT}}},
      {"the pointer leaves the window",
       [](InputQueue& q) {
         q.pointer_moved(AT.x, AT.y);
         q.pointer_left();
       },
       {{}}},
      {"the pointer leaves while a button is held",
       [](InputQueue& q) {
         q.pointer_moved(AT.x, AT.y);
         q.button(0, P::Down);
         q.pointer_left();
       },
       {{.pointer = AT, .primary = true}, {.pointer = AT, .primary = true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImGuiIO io;
    InputQueue q;
    c.events(q);
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      EXPECT_TRUE(q.waiting()) << "before frame " << i;
      EXPECT_EQ(frame(q, io), c.frames[i]) << "frame " << i;
    }
    EXPECT_FALSE(q.waiting());
    EXPECT_FALSE(q.replay(io));
  }
}

TEST(InputQueue, KnowsTheCharactersStillToComeAndDropsWhatTheToolkitHasNoSlotFor) {
  ImGuiIO io;
  InputQueue q;
  q.button(7, Press::Down);           // GLFW has eight buttons, the toolkit five
  q.key(GLFW_KEY_UNKNOWN, Press::Down);
  q.key(GLFW_KEY_A, Press::Down);
  q.character(U'ж');
  q.key(GLFW_KEY_A, Press::Up);
  q.character(U'日');
  EXPECT_EQ(q.waiting_characters(), U"ж日");
  frame(q, io);
  EXPECT_EQ(q.waiting_characters(), U"ж日");
  frame(q, io);
  EXPECT_EQ(q.waiting_characters(), U"日");
}

}  // namespace
}  // namespace orvexa::platform
