/*
 * Draws an ImGui single-line input in the look the caller passes and writes edits straight into
 * the caller's string. text_field places the field, pushes the style and hands ImGui the string's
 * own storage, with a CallbackData on the stack. During that call ImGui runs callback, which
 * resizes the string and puts `shown` into the edit buffer in frames without a keystroke.
 * Afterwards the style and font scale are restored and an open control row moves past the field.
 */
#include "client/ui/export/dialog_field.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "client/theme/painter.h"
#include "client/theme/row.h"

namespace client::ui::dialogs {

namespace {

struct CallbackData {
  std::string* text;
  const std::optional<std::string>* shown;
};

int callback(ImGuiInputTextCallbackData* d) {
  auto* c = static_cast<CallbackData*>(d->UserData);
  if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    c->text->resize(size_t(d->BufTextLen));
    // Resizing can move the string's storage, so ImGui must be given the new address.
    d->Buf = c->text->data();
  } else if (d->EventFlag == ImGuiInputTextFlags_CallbackAlways && *c->shown) {
    // Only in frames without an edit (those report CallbackEdit instead).
    const std::string& want = **c->shown;
    // Rewriting only on a difference leaves the cursor and selection alone otherwise; a rewrite
    // drops the selection and puts the cursor at the end.
    if (std::string_view(d->Buf, size_t(d->BufTextLen)) != want) {
      d->DeleteChars(0, d->BufTextLen);
      d->InsertChars(0, want.data(), want.data() + want.size());
      d->SelectionStart = d->SelectionEnd = d->CursorPos = d->BufTextLen;
    }
  }
  return 0;
}

}  // namespace

theme::Response text_field(ImGuiID id, std::string& text, const FieldLook& look, const std::optional<std::string>& shown) {
  ImFont* f = theme::font(platform::gui::Family::Proportional, look.font_size);
  float pad_x = look.padding.x;
  if (look.centred) {
    const float tw = theme::text_size(platform::gui::Family::Proportional, look.font_size, text).x;
    // Text 30 wide in a field of 120 gets 45 on the left; text 110 wide would get 5, so the look's
    // own padding holds.
    pad_x = std::max(pad_x, (look.width - tw) * 0.5f);
  }
  const ImVec2 size(look.width, look.font_size + 2 * look.padding.y);
  // In a control row the field is centred vertically like our own items.
  if (theme::RowState* r = theme::current_row()) ImGui::SetCursorScreenPos(ImVec2(r->x, r->top + (r->height - size.y) * 0.5f));

  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImGui::ColorConvertU32ToFloat4(theme::WELL.packed()));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImGui::ColorConvertU32ToFloat4(theme::WELL.packed()));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImGui::ColorConvertU32ToFloat4(theme::WELL.packed()));
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(look.border.packed()));
  ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, ImGui::ColorConvertU32ToFloat4(theme::MUTED.packed()));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, look.border_width);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad_x, look.padding.y));
  ImGui::PushFont(f);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float saved_scale = window->FontWindowScale;
  // Cancels the font's built size: one built at 30 with a global scale of 1 gets 0.5 for size 15.
  // The scale belongs to the window, not to a stack, so it is saved and put back by hand.
  ImGui::SetWindowFontScale(look.font_size / (f->FontSize * ImGui::GetIO().FontGlobalScale));
  ImGui::SetNextItemWidth(look.width);

  if (text.capacity() < 16) text.reserve(16);
  CallbackData data{&text, &shown};
  const ImGuiInputTextFlags flags =
      ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_CallbackEdit;
  ImGui::PushOverrideID(id);
  theme::Response r;
  // The size counts the terminating zero, which std::string stores beyond its capacity; longer
  // text goes through the resize callback.
  r.changed = ImGui::InputTextWithHint("##text", look.hint, text.data(), text.capacity() + 1, flags, callback, &data);
  r.id = ImGui::GetItemID();
  ImGui::PopID();
  r.rect = theme::Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  r.hovered = ImGui::IsItemHovered();
  r.held = ImGui::IsItemActive();

  ImGui::SetWindowFontScale(saved_scale);
  ImGui::PopFont();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(6);
  if (theme::RowState* row = theme::current_row()) {
    row->x = r.rect.max.x;
    ImGui::SetCursorScreenPos(ImVec2(row->x, row->top));
  }
  return r;
}

}  // namespace client::ui::dialogs
