#include "ui/widgets/text_field.hpp"

#include "theme/theme.hpp"
#include "ui/widgets/item_log.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

namespace orvexa::ui::widgets {
namespace {

struct Binding {
  std::string* value;
  const EditRewrite* on_edit;
  bool take_outside_change;  // the bound string changed outside the field since its last frame
};

void replace_text(ImGuiInputTextCallbackData* data, std::string_view text) {
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, text.data(), text.data() + text.size());
}

int field_callback(ImGuiInputTextCallbackData* data) {
  auto& binding = *static_cast<Binding*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    binding.value->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = binding.value->data();
    return 0;
  }
  if (binding.take_outside_change) {
    replace_text(data, *binding.value);
    binding.take_outside_change = false;
    return 0;
  }
  if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit && binding.on_edit && *binding.on_edit) {
    std::string text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    const std::string before = text;
    (*binding.on_edit)(text);
    if (text != before) replace_text(data, text);
  }
  return 0;
}

}  // namespace

FieldState text_field(const char* id, std::string& value, const FieldLook& look, const EditRewrite& on_edit) {
  const ImGuiID widget_id = ImGui::GetID(id);
  Binding binding{&value, &on_edit, false};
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

  FieldState result;
  // The toolkit writes into the string's own storage up to its capacity and calls back to grow it.
  result.changed = ImGui::InputTextWithHint(id, look.hint ? look.hint : "", value.data(), value.capacity() + 1, flags,
                                            field_callback, &binding);
  result.deactivated = ImGui::IsItemDeactivated();
  result.active = ImGui::IsItemActive();
  if (look.monospace) ImGui::PopFont();
  note_item(id);
  return result;
}

}  // namespace orvexa::ui::widgets
