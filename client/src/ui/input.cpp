/*
 * Collects one frame's keys, modifiers, mouse state, pasted text and dropped files into a single
 * record. Letters are translated to the user's keyboard layout on the way, while named keys pass
 * unchanged.
 */
#include "ui/input.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cctype>

namespace orvexa::ui {
namespace {

// The controller's codes go straight to ImGui and are compared with GLFW's, so a differing value
// must stop the build.
static_assert(app::key::A == GLFW_KEY_A && app::key::C == GLFW_KEY_C && app::key::H == GLFW_KEY_H &&
              app::key::L == GLFW_KEY_L && app::key::S == GLFW_KEY_S && app::key::V == GLFW_KEY_V &&
              app::key::X == GLFW_KEY_X);
static_assert(app::key::Escape == GLFW_KEY_ESCAPE && app::key::Enter == GLFW_KEY_ENTER &&
              app::key::Backspace == GLFW_KEY_BACKSPACE && app::key::Delete == GLFW_KEY_DELETE &&
              app::key::Right == GLFW_KEY_RIGHT && app::key::Left == GLFW_KEY_LEFT && app::key::F2 == GLFW_KEY_F2 &&
              app::key::F5 == GLFW_KEY_F5 && app::key::KeypadEnter == GLFW_KEY_KP_ENTER);

constexpr int NAMED_KEYS[] = {app::key::Escape, app::key::Enter,  app::key::Backspace, app::key::Delete,
                              app::key::Right,  app::key::Left,   app::key::F2,        app::key::F5,
                              app::key::KeypadEnter};

// The letter the keyboard layout puts on a letter key: GLFW's codes name the key's position
// on a US keyboard. No name (no layout information): the position's own letter.
int layout_letter(int code) {
  // Without a current GLFW context the layout is not asked, and the code comes back as it is.
  if (glfwGetCurrentContext() == nullptr) return code;
  const char* name = glfwGetKeyName(code, 0);
  // On a French layout the US Q position is named "a", which becomes 'A', the same value as
  // GLFW_KEY_A. A Cyrillic letter takes more than one byte in UTF-8, so it fails the length test
  // and the position's code stays. The cast matters because isalpha is undefined for negative
  // values.
  if (name && name[0] != '\0' && name[1] == '\0' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    return std::toupper(static_cast<unsigned char>(name[0]));
  }
  return code;
}

}  // namespace

app::FrameInput read_frame_input(const platform::UiContext& window) {
  const ImGuiIO& io = ImGui::GetIO();
  app::FrameInput in;
  for (int code : NAMED_KEYS) {
    // The `true` also reports key repeats, so a held key keeps acting.
    if (ImGui::IsKeyPressed(code, true)) in.keys_pressed.push_back(code);
  }
  for (int code = GLFW_KEY_A; code <= GLFW_KEY_Z; ++code) {
    if (ImGui::IsKeyPressed(code, true)) in.keys_pressed.push_back(layout_letter(code));
  }
  in.modifiers = {.alt = io.KeyAlt, .ctrl = io.KeyCtrl, .shift = io.KeyShift, .command = io.KeyCtrl};
  in.text_field_focused = io.WantTextInput;

  // Ctrl+V outside a text field pastes into the window itself.
  if (in.modifiers.command && !in.text_field_focused && in.key(app::key::V)) {
    if (const char* text = ImGui::GetClipboardText(); text && *text) in.pasted_texts.emplace_back(text);
  }

  in.dropped_paths = window.dropped_files();
  in.files_hovering = window.files_hovering();
  // ImGui marks a missing mouse with an invalid position; the pointer is then left at its default.
  if (ImGui::IsMousePosValid(&io.MousePos)) in.pointer = app::Vec2{io.MousePos.x, io.MousePos.y};
  for (std::size_t b = 0; b < app::POINTER_BUTTONS; ++b) {
    in.pressed[b] = ImGui::IsMouseClicked(static_cast<int>(b));
    in.released[b] = ImGui::IsMouseReleased(static_cast<int>(b));
  }
  return in;
}

}  // namespace orvexa::ui
