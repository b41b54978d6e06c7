#include "client/ui/comments/comments_panel.h"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <unordered_map>

#include "client/actions/frame_driver.h"
#include "client/app/status_message.h"
#include "client/bidi/shaping.h"
#include "client/comments/panel_actions.h"
#include "client/theme/painter.h"
#include "client/ui/comments/framed.h"
#include "client/ui/comments/icons_local.h"
#include "client/ui/comments/markdown_view.h"
#include "client/ui/overlays/input_probes.h"

namespace client::ui {

using platform::gui::Family;
using platform::gui::Key;
using shared::model::CommentData;
using theme::Color;
using theme::rgb;
using theme::rgba;

namespace {

constexpr Color kGoldText = rgb(0xC8AA78);  // (200,170,120)
constexpr Color kGreyText = rgb(0xA0A0A0);  // (160,160,160)

// The panel's fonts, looked up once per frame (its sizes are all baked, so no text needs a larger
// bake), and the buttons' few fixed texts measured once per frame.
ImFont* panel_font(float size) {
  thread_local int frame = -1;
  thread_local std::array<std::pair<float, ImFont*>, 8> fonts;
  thread_local size_t count = 0;
  if (frame != ImGui::GetFrameCount()) frame = ImGui::GetFrameCount(), count = 0;
  for (size_t i = 0; i < count; ++i)
    if (fonts[i].first == size) return fonts[i].second;
  ImFont* f = theme::font(Family::Proportional, size);
  if (count < fonts.size()) fonts[count++] = {size, f};
  return f;
}

ImVec2 measure(float size, std::string_view s) {
  return panel_font(size)->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
}

ImVec2 measure_fixed(float size, std::string_view literal) {
  thread_local int frame = -1;
  thread_local std::array<std::pair<const char*, ImVec2>, 8> sizes;
  thread_local size_t count = 0;
  if (frame != ImGui::GetFrameCount()) frame = ImGui::GetFrameCount(), count = 0;
  for (size_t i = 0; i < count; ++i)
    if (sizes[i].first == literal.data()) return sizes[i].second;
  const ImVec2 ts = measure(size, literal);
  if (count < sizes.size()) sizes[count++] = {literal.data(), ts};
  return ts;
}

void label_at(ImVec2 at, std::string_view s, float size, Color c) {
  theme::Painter(ImGui::GetWindowDrawList()).text(at, Family::Proportional, size, c, s);
}

void label(std::string_view s, float size, Color c) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(measure(size, s));
  if (ImGui::IsItemVisible()) label_at(at, s, size, c);
}

void space(float h) { ImGui::Dummy(ImVec2(0, std::max(0.0f, h - ImGui::GetStyle().ItemSpacing.y))); }

float card_button_width(std::string_view text) { return measure_fixed(11, text).x + 12; }

// The next item, `w` wide, on the row of the last one when it ends by `right`, else on a new row.
void same_row_if_fits(float w, float right) {
  if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + w <= right) ImGui::SameLine();
}

// A card button: 11-point text in its colour, padding (6, 2), the look's button fills.
bool card_button(const char* id, std::string_view text, Color color) {
  const ImVec2 ts = measure_fixed(11, text);
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(ts.x + 12, ts.y + 4));
  if (!ImGui::IsItemVisible()) return clicked;
  const theme::Rect r{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  const auto& v = theme::visuals();
  const auto& w = ImGui::IsItemActive() ? v.active : ImGui::IsItemHovered() ? v.hovered : v.inactive;
  theme::Painter p(ImGui::GetWindowDrawList());
  p.rect_filled(r, w.rounding, w.weak_bg_fill);
  if (w.bg_stroke.width > 0) p.rect_stroke(r, w.rounding, w.bg_stroke);
  label_at(ImVec2(r.min.x + 6, r.min.y + 2), text, 11, color);
  return clicked;
}

void paint_sort_icon(theme::Painter& p, ImVec2 c) {
  const theme::Stroke s{1.2f, rgb(0xD2A05C)};
  p.line_segment(ImVec2(c.x - 2.5f, c.y + 4.5f), ImVec2(c.x - 2.5f, c.y - 4.5f), s);
  p.line_segment(ImVec2(c.x - 4.5f, c.y - 2), ImVec2(c.x - 2.5f, c.y - 4.5f), s);
  p.line_segment(ImVec2(c.x - 0.5f, c.y - 2), ImVec2(c.x - 2.5f, c.y - 4.5f), s);
  p.line_segment(ImVec2(c.x + 2.5f, c.y - 4.5f), ImVec2(c.x + 2.5f, c.y + 4.5f), s);
  p.line_segment(ImVec2(c.x + 0.5f, c.y + 2), ImVec2(c.x + 2.5f, c.y + 4.5f), s);
  p.line_segment(ImVec2(c.x + 4.5f, c.y + 2), ImVec2(c.x + 2.5f, c.y + 4.5f), s);
}

void paint_mode_icon(theme::Painter& p, app::CommentSortMode m, ImVec2 c, Color col) {
  switch (m) {
    case app::CommentSortMode::Newest:
    case app::CommentSortMode::Oldest: {
      const float d = m == app::CommentSortMode::Newest ? 1.0f : -1.0f;
      const theme::Stroke s{1.3f, col};
      const ImVec2 tip(c.x, c.y + 4.5f * d);
      p.line_segment(ImVec2(c.x, c.y - 4.5f * d), tip, s);
      p.line_segment(ImVec2(c.x - 2.5f, c.y + 2 * d), tip, s);
      p.line_segment(ImVec2(c.x + 2.5f, c.y + 2 * d), tip, s);
      break;
    }
    case app::CommentSortMode::Position: {
      const theme::Stroke s{1.2f, col};
      p.circle(c, 3.5f, theme::TRANSPARENT, s);
      p.line_segment(ImVec2(c.x - 5, c.y), ImVec2(c.x + 5, c.y), s);
      p.line_segment(ImVec2(c.x, c.y - 5), ImVec2(c.x, c.y + 5), s);
      break;
    }
  }
}

// The sort button's narrowest width that shows its glyph, "Sort:", the longest mode and the chevron.
float sort_button_min_width() {
  float widest = 0;
  for (app::CommentSortMode m : app::kSortModes)
    widest = std::max(widest, theme::text_size(Family::Proportional, 12, app::sort_mode_label(m)).x);
  return 30 + theme::text_size(Family::Proportional, 11.5f, "Sort:").x + 4 + widest + 22;
}

void draw_comment_sort_dropdown(app::PdfViewerApp& app, FrameEnv& env, app::CommentSortMode& mode) {
  const ImGuiID popup = ImGui::GetID("comments_sort_dropdown_popup");
  const bool open = ImGui::IsPopupOpen(popup, 0);
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const bool clicked = ImGui::InvisibleButton("comments_sort_button", ImVec2(w, 26));
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const theme::Rect r{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  theme::Painter p(ImGui::GetWindowDrawList());
  p.rect_filled(r, 6, open ? rgb(0x26201A) : hovered ? rgb(0x221C17) : rgb(0x161310));
  p.rect_stroke(r, 6, {1, hovered || open ? rgb(0xD2A05C) : rgba(110, 89, 24, 60)});
  const float cy = (r.min.y + r.max.y) * 0.5f;
  paint_sort_icon(p, ImVec2(r.min.x + 10, cy));
  const ImVec2 sort_ts = theme::text_size(Family::Proportional, 11.5f, "Sort:");
  label_at(ImVec2(r.min.x + 30, cy - sort_ts.y * 0.5f), "Sort:", 11.5f, rgb(0x968E84));
  const std::string_view cur = app::sort_mode_label(mode);
  const ImVec2 cur_ts = theme::text_size(Family::Proportional, 12, cur);
  label_at(ImVec2(r.min.x + 30 + sort_ts.x + 4, cy - cur_ts.y * 0.5f), cur, 12,
           hovered || open ? rgb(0xE8B665) : rgb(0xF2DDB8));
  comments::chevron(p, ImVec2(r.max.x - 10, cy), open, hovered || open ? rgb(0xE8B665) : rgb(0xD2A05C));
  const ImVec2 below(r.min.x, r.max.y);
  // ImGui closes an open popup at the press outside it: remember whether it was open then.
  auto& values = env.gui.values;
  const ImGuiID open_key = ImHashStr("sort_open", 0, popup), press_key = ImHashStr("sort_press", 0, popup);
  if (ImGui::IsItemActivated()) values[press_key] = values[open_key];
  if (clicked) {
    if (values[press_key] == 0 && !open) ImGui::OpenPopupEx(popup);
    env.gui.repaint->request();
  }
  ImGui::SetNextWindowPos(below);
  ImGui::SetNextWindowSizeConstraints(ImVec2(r.width(), 0), ImVec2(FLT_MAX, FLT_MAX));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 3));
  if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings)) {
    if (env.gui.input.key_pressed(Key::Escape)) ImGui::CloseCurrentPopup();
    for (app::CommentSortMode m : app::kSortModes) {
      ImGui::PushID(static_cast<int>(m));
      const bool row_clicked = ImGui::InvisibleButton("row", ImVec2(std::max(r.width() - 12, 1.0f), 26));
      const bool row_hovered = ImGui::IsItemHovered();
      if (row_hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      const theme::Rect rr{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
      theme::Painter pp(ImGui::GetWindowDrawList());
      if (row_hovered) {
        pp.rect_filled(rr, 4, rgba(51, 42, 32, 140));
        pp.rect_stroke(rr, 4, {1, rgb(0x5A4A38)});
      }
      const float my = (rr.min.y + rr.max.y) * 0.5f;
      paint_mode_icon(pp, m, ImVec2(rr.min.x + 12, my), row_hovered ? rgb(0xF2DDB8) : rgb(0x968E84));
      const std::string_view name = app::sort_mode_label(m);
      const ImVec2 ts = theme::text_size(Family::Proportional, 12, name);
      label_at(ImVec2(rr.min.x + 24, my - ts.y * 0.5f), name, 12, row_hovered ? rgb(0xF2DDB8) : rgb(0xEDE4D6));
      if (m == mode) comments::check_mark(pp, ImVec2(rr.max.x - 12, my), rgb(0xD2A05C));
      if (row_clicked) {
        mode = m;
        ImGui::CloseCurrentPopup();
        env.gui.repaint->request();
      }
      ImGui::PopID();
    }
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar();
  values[open_key] = ImGui::IsPopupOpen(popup, 0) ? 1 : 0;
}

// No button is down, no widget holds the input and no menu is open: the editor takes the focus
// back only then, so a press on Save, Cancel, a menu or another field keeps its click.
bool input_free() {
  return !ImGui::IsAnyMouseDown() && ImGui::GetActiveID() == 0 &&
         !ImGui::IsPopupOpen(ImGuiID(0), ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

// What a card asks for; done after the list is drawn, since saving and deleting change the
// snapshot the list points into.
enum class CardAction : uint8_t { None, Jump, Save, Delete };

// One card.
CardAction render_comment_card(app::PdfViewerApp& app, FrameEnv& env, const CommentData& c, bool read, float width) {
  auto& p = app.status.comments;
  const bool editing = p.panel_edit_comment_id == c.id;
  ImGui::PushID(c.id.data(), c.id.data() + c.id.size());
  const ImGuiID card_id = ImGui::GetID("comment_card_body");
  CardAction action = CardAction::None;

  comments::FrameLook look = comments::FrameLook::uniform(8, 6);
  look.fill = read ? rgba(16, 16, 16, 100) : rgba(35, 35, 35, 200);
  look.stroke = {1, read ? rgba(74, 61, 41, 30) : rgba(118, 100, 69, 80)};
  const float inner = std::max(1.0f, width - 16);
  comments::FramedGroup frame(look, inner);

  const ImVec2 top = ImGui::GetCursorScreenPos();

  // Header: the author, and the time at the right end.
  const auto shaped_author = client::bidi::bidi_reshape(c.author);
  const ImVec2 head = ImGui::GetCursorScreenPos();
  label(shaped_author ? std::string_view(*shaped_author) : std::string_view(c.author), 13, kGoldText);
  if (ImGui::IsItemVisible()) {
    if (auto t = app::comment_time_text(c.timestamp)) {
      const ImVec2 ts = measure(10, *t);
      label_at(ImVec2(head.x + inner - ts.x, head.y + 2), *t, 10, kGreyText);
    }
  }
  space(4);

  if (editing) {
    // The composer's frame fills the card's content width, so its right edge stays in sight.
    const float w = markdown::composer_width_within(inner);
    const std::string id = "panel_comment_edit" + c.id;
    const ImGuiID editor = ImGui::GetID(id.c_str());
    // While a worker or a dialog holds the document the edit takes no key, as the page's editors:
    // Escape cancels nothing, and Enter's save is refused below with the reason.
    const bool blocked = app::input_blocked(app);
    const bool enter_key = env.gui.input.key_pressed(Key::Enter) || env.gui.input.key_pressed(Key::KpEnter);
    const bool escape = !blocked && env.gui.input.key_pressed(Key::Escape);
    const auto out = [&] {
      const KeysWithheld quiet(blocked);
      return markdown::render_comment_composer(id.c_str(), p.panel_edit_buffer, "Edit your comment...", w);
    }();
    const bool enter = out.editor.enter || (enter_key && !env.gui.input.mods().shift && out.editor.has_focus);
    if (enter || out.save_clicked) {
      action = CardAction::Save;
      if (!blocked) bidi::surrender_focus(editor);
    } else if (escape || out.cancel_clicked) {
      app::cancel_panel_edit(app);
      bidi::surrender_focus(editor);
    } else if (!out.editor.has_focus && !out.markup_applied && input_free()) {
      bidi::request_focus(editor);
    }
    frame.end();
    ImGui::PopID();
    return action;
  }

  ImGui::PushFont(theme::font(Family::Proportional, 13));
  markdown::render(c.text, inner);
  ImGui::PopFont();
  {
    // The card's click area comes after its text, so a link in the text takes its own click.
    const ImRect r(top, ImVec2(top.x + inner, ImGui::GetItemRectMax().y));
    const ImGuiLastItemData text_item = GImGui->LastItemData;
    if (ImGui::ItemAdd(r, card_id)) {
      bool hovered = false, held = false;
      if (ImGui::ButtonBehavior(r, card_id, &hovered, &held)) action = CardAction::Jump;
      if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("Go to this comment");
      }
    }
    GImGui->LastItemData = text_item;
  }
  space(4);

  // Buttons.
  // A button that would pass the card's edge starts a new row.
  const float right = top.x + inner;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, ImGui::GetStyle().ItemSpacing.y));
  if (card_button("read", read ? "Mark Unread" : "Mark Read", rgb(0x96C8DC))) app::toggle_read(app, c.id);
  same_row_if_fits(card_button_width("Go to page"), right);
  if (card_button("goto", "Go to page", rgb(0xDCC896))) action = CardAction::Jump;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Go to this comment");
  if (app::card_offers_edit(app, c)) {
    same_row_if_fits(card_button_width("Edit"), right);
    if (card_button("edit", "Edit", kGoldText)) app::begin_panel_edit(app, c);
    const bool confirming = p.pending_delete_comment_id == c.id;
    const char* del = confirming ? "Confirm?" : "Delete";
    same_row_if_fits(card_button_width(del), right);
    if (card_button("delete", del, rgb(0xE26E5A))) action = CardAction::Delete;
  }
  ImGui::PopStyleVar();
  frame.end();
  ImGui::PopID();
  return action;
}

}  // namespace

void render_comments_panel(app::PdfViewerApp& app, FrameEnv& env) {
  auto& p = app.status.comments;
  if (!p.show_comments_panel || app.status.windows.full_screen) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float width = app::comments_panel_width(display.x);
  if (width <= 0) return;  // a zero-wide panel shows nothing (ImGui would read 0 as fit-to-content)

  ImGui::SetNextWindowPos(ImVec2(display.x - 20, 50), ImGuiCond_Always, ImVec2(1, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24, 20));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
  if (ImGui::Begin("Comments Panel", nullptr, flags)) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    comments::FrameLook look{24, 24, 20, 20, 12};
    look.fill = rgba(25, 23, 21, 245);
    look.stroke = {1, rgba(110, 89, 24, 60)};
    look.shadow = rgba(0, 0, 0, 120);
    look.shadow_offset = ImVec2(0, 8);
    look.shadow_blur = 16;
    ImGui::PushClipRect(ImVec2(0, 0), display, false);
    theme::Painter painter(w->DrawList);
    comments::paint_frame(painter, theme::Rect{w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)}, look);
    ImGui::PopClipRect();
    ImGui::Dummy(ImVec2(width, 0));

    // Header row.
    const ImVec2 head = ImGui::GetCursorScreenPos();
    label("Comments", 15, kGoldText);
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(head.x + width - 34, head.y - 8));
    if (comments::close_icon_button("##comments_close", 34, rgb(0x968E84))) p.show_comments_panel = false;
    space(8);

    // Hide Read and the sort button.
    auto& gui = env.gui;
    const ImGuiID hide_id = ImHashStr("comments_hide_read");
    bool hide_read = gui.values[hide_id] != 0;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    ImGui::PushFont(theme::font(Family::Proportional, 13));
    if (ImGui::Checkbox("Hide Read", &hide_read)) gui.values[hide_id] = hide_read ? 1 : 0;
    ImGui::PopFont();
    // The sort button takes the rest of the row, or a row of its own where the rest would cut it.
    if (head.x + width - ImGui::GetItemRectMax().x - 8 >= sort_button_min_width())
      ImGui::SameLine();
    else
      ImGui::Dummy(ImVec2(0, 6));
    draw_comment_sort_dropdown(app, env, p.comment_sort_mode);
    ImGui::PopStyleVar();
    space(16);

    thread_local std::vector<const CommentData*> list;
    app::panel_comment_order(app, list);
    if (list.empty()) {
      label("No comments on this document yet.", 13, kGreyText);
    } else {
      // The cards scroll; the region is as tall as last frame's cards (as tall as it may be before
      // they were measured), up to the screen's bottom.
      const ImGuiID cards_id = ImGui::GetID("comment_cards");
      const float max_h = std::max(60.0f, display.y - ImGui::GetCursorScreenPos().y - 40);
      const float last = static_cast<float>(gui.values[cards_id]);
      const bool laid_out =
          ImGui::BeginChild("comment_cards", ImVec2(width, last > 0 ? std::clamp(last, 1.0f, max_h) : max_h), false);
      const float y0 = ImGui::GetCursorPosY();
      CardAction action = CardAction::None;
      const CommentData* target = nullptr;
      for (const CommentData* c : list) {
        const bool read = app::is_read(app, c->id);
        if (hide_read && read) continue;
        space(6);
        // As wide as the list leaves room for, its scroll bar included.
        const float card_w = ImGui::GetContentRegionAvail().x;
        if (CardAction a = render_comment_card(app, env, *c, read, card_w); a != CardAction::None) {
          action = a;
          target = c;
        }
      }
      if (laid_out) gui.values[cards_id] = ImGui::GetCursorPosY() - y0;
      ImGui::EndChild();
      // A comment is neither saved nor deleted while a dialog or a worker holds the document.
      if ((action == CardAction::Save || action == CardAction::Delete) && app::input_blocked(app)) {
        app::toast(app, app::blocked_word(app));
        action = CardAction::None;
      }
      switch (action) {
        case CardAction::Jump: app::go_to_comment_from_panel(app, CommentData(*target)); break;
        case CardAction::Save: app::save_panel_edit(app); break;
        case CardAction::Delete: app::click_panel_delete(app, std::string(target->id)); break;
        case CardAction::None: break;
      }
      list.clear();  // the snapshot may have changed
    }
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
}

}  // namespace client::ui
