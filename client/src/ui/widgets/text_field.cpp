/*
 * Runs a single-line ImGui input on a per-call copy of the value and lets `accept` rewrite each
 * edit. text_field() puts what the callback needs in a Binding on its stack; the toolkit calls
 * field_callback before InputTextWithHint returns, so the pointers in it stay good. The callback
 * tries three cases in order: growing the buffer, taking a change from outside, and passing a
 * user's edit to `accept`.
 */
#include "ui/widgets/text_field.hpp"

#include "theme/theme.hpp"
#include "ui/widgets/item_log.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace orvexa::ui {
namespace {

struct Binding {
  std::string* buffer;
  std::string_view value;
  const AcceptText* accept;
  bool take_outside_change;  // the shown text changed outside the field since its last frame
};

void replace_text(ImGuiInputTextCallbackData* data, std::string_view text) {
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, text.data(), text.data() + text.size());
}

int field_callback(ImGuiInputTextCallbackData* data) {
  auto& binding = *static_cast<Binding*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    // resize may move the storage, so the toolkit needs the new address.
    binding.buffer->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = binding.buffer->data();
    return 0;
  }
  // Comes before the edit case, so an outside change wins over what was typed in the same frame.
  if (binding.take_outside_change) {
    replace_text(data, binding.value);
    binding.take_outside_change = false;
    return 0;
  }
  if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
    std::string typed(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    const std::string kept = (*binding.accept)(typed);
    // Replaced only when different, because replacing moves the caret to the end.
    if (kept != typed) replace_text(data, kept);
  }
  return 0;
}

}  // namespace

FieldEdit text_field(const char* id, std::string_view value, const FieldLook& look, const AcceptText& accept) {
  // Must equal the id the input gets, so both are made under the same ID stack.
  const ImGuiID widget_id = ImGui::GetID(id);
  std::string buffer(value);
  Binding binding{&buffer, value, &accept, false};
  // The toolkit keeps this state after the field loses focus, so it counts only while the field is
  // active.
  if (const ImGuiInputTextState* state = ImGui::GetInputTextState(widget_id);
      state && state->TextAIsValid && ImGui::GetActiveID() == widget_id) {
    binding.take_outside_change = std::string_view(state->TextA.Data, static_cast<std::size_t>(state->CurLenA)) != value;
  }

  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackAlways |
                              ImGuiInputTextFlags_CallbackEdit;
  if (look.password) flags |= ImGuiInputTextFlags_Password;
  if (look.monospace) ImGui::PushFont(theme::font(theme::TextStyle::Monospace));
  if (look.width != 0.0f) ImGui::SetNextItemWidth(look.width);
  if (look.take_focus) ImGui::SetKeyboardFocusHere();

  FieldEdit edit;
  // The toolkit writes into the buffer's own storage up to its capacity and calls back to grow it.
  edit.changed = ImGui::InputTextWithHint(id, look.hint ? look.hint : "", buffer.data(), buffer.capacity() + 1,
                                                flags, field_callback, &binding);
  edit.deactivated = ImGui::IsItemDeactivated();
  edit.active = ImGui::IsItemActive();
  if (look.monospace) ImGui::PopFont();
  note_item(ItemKind::TextField, id);
  return edit;
}

}  // namespace orvexa::ui
