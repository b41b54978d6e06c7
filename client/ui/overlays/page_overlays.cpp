#include "client/ui/overlays/page_overlays.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "client/actions/editor_commits.h"
#include "client/app/markup_ops.h"
#include "client/model/barre_label.h"
#include "client/canvas/dials.h"
#include "client/canvas/painter.h"
#include "client/model/notation_dial.h"
#include "client/tools/piano_guide.h"
#include "client/tools/piano_keyboard.h"
#include "client/tools/string_tools.h"
#include "client/ui/comments/bidi_layout.h"
#include "client/ui/comments/markdown_view.h"
#include "client/ui/overlays/input_probes.h"
#include "shared/fretboard/geometry.h"
#include "shared/markup_metrics/markup_metrics.h"
#include "shared/piano/guide.h"
#include "shared/piano/keyboard.h"
#include "shared/tools/placement.h"
#include "shared/violin/fingerboard.h"

namespace client::ui {

namespace {

using theme::Color;
using theme::Rect;
using tools::ToolType;
namespace fb = shared::fretboard;

constexpr ImGuiWindowFlags kAreaFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_NoFocusOnAppearing;

ImVec2 on_screen(const PageCtx& page, shared::model::PagePoint q) {
  return ImVec2(page.rect.min.x + q.x * page.rect.width(), page.rect.min.y + q.y * page.rect.height());
}

bool page_dragged(const PageCtx& page) { return page.response.dragged; }

shared::tools::Rect tools_rect(const Rect& r) { return {{r.min.x, r.min.y}, {r.max.x, r.max.y}}; }

// An editor's top-left corner shifted, as menus are, so that a box of `size` lies inside the
// board's visible rectangle while it holds `anchor`, the point it belongs to (which stays).
ImVec2 inside_view(const ColumnArea& col, ImVec2 tl, ImVec2 size, ImVec2 anchor) {
  const auto p = shared::tools::box_in_view({tl.x, tl.y}, size.x, size.y, tools_rect(col.clip), {anchor.x, anchor.y});
  return ImVec2(p.x, p.y);
}

// A dial's centre as drawn, inside the board's visible rectangle.
ImVec2 dial_inside_view(const ColumnArea& col, ImVec2 c, float radius) {
  const auto p = shared::tools::dial_in_view({c.x, c.y}, radius, tools_rect(col.clip));
  return ImVec2(p.x, p.y);
}

// A fixed area at `pos` (its top-left); `foreground` areas stay above the text areas. A given
// size is exact; else the area fits its contents.
bool begin_area(const ColumnArea& col, const char* name, ImVec2 pos, bool foreground,
                std::optional<ImVec2> size = std::nullopt) {
  ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
  if (size) ImGui::SetNextWindowSize(*size, ImGuiCond_Always);
  const ImGuiWindowFlags flags = kAreaFlags | (size ? ImGuiWindowFlags_NoScrollbar : ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  const std::string title = overlay_area_name(col, name);
  const bool open = ImGui::Begin(title.c_str(), nullptr, flags);
  ImGui::PopStyleVar(2);
  if (foreground) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  return open;
}

// The top-left corner of a fitted area shifted inside the board's visible rectangle by the size
// it had when last shown (a new area is measured on a hidden first frame).
ImVec2 area_inside_view(const ColumnArea& col, const char* name, ImVec2 pos) {
  const ImGuiWindow* w = ImGui::FindWindowByName(overlay_area_name(col, name).c_str());
  if (!w) return pos;
  return inside_view(col, pos, w->SizeFull, pos);
}

// The active widget sits in the current area (a button of the composer took the press).
bool focus_moved_within_area() {
  const ImGuiContext& g = *GImGui;
  return g.ActiveId != 0 && g.ActiveIdWindow == g.CurrentWindow;
}

// The pointer is over the board itself: inside its visible rectangle, with no bar, row, menu or
// panel drawn over it there.
bool on_board(const ColumnArea& col, ImVec2 p) {
  if (!col.clip.contains(p)) return false;
  for (const ImGuiWindow* w = GImGui->HoveredWindow; w; w = w->ParentWindow)
    if (w == col.window) return true;
  return false;
}

void request_repaint() { platform::gui::gui().repaint->request(); }

// ---------------------------------------------------------------------------------------------
// Block 1: the fretboard editor.

struct DragMemory {
  bool dragging = false;
};

void fretboard_block(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page) {
  auto& m = app::markup(app);
  std::optional<app::FretboardEditor> copy = m.fretboard_editor;
  bool done = false;
  if (copy && copy->page_index == page.page_index && !page_dragged(page)) {
    auto& d = copy->diagram;
    const float w = fb::editor_size(d.size);
    const auto box = fb::diagram_box(d.num_frets, d.starting_fret, d.tuning, w);
    const float pad = 0.13f * w, footer = 0.22f * w;
    const ImVec2 size(box.width + 2 * pad, box.height + 2 * pad + footer);
    const ImVec2 anchor = on_screen(page, d.pos);
    const auto on_page = shared::tools::shift_inside({anchor.x, anchor.y}, size.x, size.y, tools_rect(page.rect));
    const ImVec2 tl = inside_view(col, ImVec2(on_page.x, on_page.y), size, anchor);
    const Rect area{tl, ImVec2(tl.x + size.x, tl.y + size.y)};
    if (begin_area(col, "fretboard_editor", tl, true, size)) {
      ImGui::SetCursorScreenPos(tl);
      ImGui::InvisibleButton("grid", size);
      const ImGuiID id = ImGui::GetItemID();
      const bool active = ImGui::IsItemActive();
      theme::Painter p(ImGui::GetWindowDrawList());
      p.rect_filled(area, 8, theme::rgb(0xFAF7F1));
      p.rect_stroke(area, 8, {1.5f, theme::rgb(0xC4984E)});
      const ImVec2 o(tl.x + pad, tl.y + pad);
      canvas::paint_fretboard_diagram(p, d, o, w);
      const Rect band{ImVec2(tl.x, area.max.y - footer), area.max};
      canvas::paint_text_anchored(p, canvas::kCenterCenter, "Done", 0.44f * footer, band.center(),
                                  theme::rgb(0x785C28));

      const ImGuiIO& io = ImGui::GetIO();
      auto pointer = latest_pointer();
      auto cell_at = [&](ImVec2 q) {
        return fb::nearest_cell(d.num_frets, d.starting_fret, d.tuning, {q.x, q.y}, {o.x, o.y}, w);
      };
      double& was = platform::gui::gui().values[id];
      const bool dragging = active && io.MouseDown[0] && ImGui::IsMouseDragging(0);
      if (dragging && was == 0.0) {
        // Drag start: the cell under the press.
        const ImVec2 at = io.MouseClickedPos[0];
        auto c = cell_at(at);
        if (c && c->row != fb::kMarkerRow) copy->barre_drag = std::pair{c->row, c->string};
        else copy->barre_drag.reset();
      } else if (!dragging && was != 0.0) {
        const auto start = std::exchange(copy->barre_drag, std::nullopt);
        if (start && pointer)
          if (auto c = cell_at(*pointer); c && c->row == start->first) copy->drag_barre(c->row, start->second, c->string);
      } else if (ImGui::IsItemDeactivated() && button_clicked(0) && pointer) {
        if (band.contains(*pointer)) done = true;
        else if (auto c = cell_at(*pointer)) copy->tap_cell(c->string, c->row);
      }
      was = dragging ? 1.0 : 0.0;
    }
    ImGui::End();
    request_repaint();
    // The click that opened the editor never closes it.
    const bool outside = copy->flag && clicked_outside(area);
    copy->flag = true;
    if (outside || escape_pressed()) done = true;
  }
  m.fretboard_editor = std::move(copy);
  if (done) app::finish_fretboard_editor(app, ctx);
}

// ---------------------------------------------------------------------------------------------
// Block 2: the violin fingerboard editor.

void violin_fingerboard_block(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page) {
  auto& s = app::strings(app);
  if (!s.fingerboard_editor || s.fingerboard_editor->page_index != page.page_index || page_dragged(page)) return;
  const app::ScreenRect pr{{page.rect.min.x, page.rect.min.y}, {page.rect.max.x, page.rect.max.y}};
  app::EditorInput input;
  input.escape = escape_pressed();
  input.visible = tools_rect(col.clip);
  const auto pos = app::fingerboard_editor_position(s.fingerboard_editor->data, pr, input.visible);
  const auto size = app::fingerboard_editor_size();
  const ImVec2 tl(pos.x, pos.y);
  const Rect area{tl, ImVec2(tl.x + size.x, tl.y + size.y)};
  bool on_board = false;
  if (begin_area(col, "violin_fingerboard_editor", tl, true, ImVec2(size.x, size.y))) {
    ImGui::SetCursorScreenPos(tl);
    ImGui::InvisibleButton("board", ImVec2(size.x, size.y));
    on_board = ImGui::IsItemHovered();
    theme::Painter p(ImGui::GetWindowDrawList());
    p.rect_filled(area, 8, theme::rgb(0xFAF7F1));
    p.rect_stroke(area, 8, {1.5f, theme::rgb(0xC4984E)});
    // The working copy at the editor's zoom, whatever its own scale.
    const auto& data = s.fingerboard_editor->data;
    shared::tools::GuideLayout layout;
    shared::violin::layout_at_into(layout, data, {0, 0}, app::kFingerboardEditorZoom);
    const float m = app::kFingerboardEditorMargin;
    canvas::paint_guide_layout(p, layout, data.color, ImVec2(tl.x + m, tl.y + m), 1.0f);
    canvas::paint_text_anchored(p, canvas::kCenterCenter, "Done", 14, ImVec2((area.min.x + area.max.x) / 2, area.max.y - 15),
                                theme::rgb(0x785C28));
    if (on_board) ImGui::SetTooltip("%s", "Tap a cell for a finger, again for the next; beside two touching fingers for a bracket");
  }
  ImGui::End();
  // Taps are primary clicks on the window; for closing, from its second frame, a click of any
  // button outside it (2 points of slack).
  if (clicked_anywhere())
    if (auto q = latest_pointer()) {
      input.any_click = app::ScreenPoint{q->x, q->y};
      if (on_board && button_clicked(0)) input.primary_click = input.any_click;
    }
  request_repaint();
  if (app::step_violin_fingerboard_editor(app, page.page_index, pr, input))
    app::finish_violin_fingerboard_editor(app, ctx);
}

// ---------------------------------------------------------------------------------------------
// Block 3: the piano keyboard editor.

void piano_keyboard_block(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page) {
  namespace pkt = tools::piano_keyboard;
  auto& m = app::markup(app);
  if (!m.keyboard_editor || m.keyboard_editor->page_index != page.page_index || page_dragged(page)) return;
  const pkt::Rect pr{{page.rect.min.x, page.rect.min.y}, {page.rect.max.x, page.rect.max.y}};
  pkt::EditorInput input;
  input.escape = escape_pressed();
  input.visible = tools_rect(col.clip);
  const auto panel = pkt::editor_panel(m.keyboard_editor->data, pr, input.visible);
  const ImVec2 tl(panel.rect.min.x, panel.rect.min.y);
  const Rect area{tl, ImVec2(panel.rect.max.x, panel.rect.max.y)};
  bool on_panel = false;
  if (begin_area(col, "piano_keyboard_editor", tl, true, ImVec2(area.width(), area.height()))) {
    ImGui::SetCursorScreenPos(tl);
    ImGui::InvisibleButton("panel", ImVec2(area.width(), area.height()));
    on_panel = ImGui::IsItemHovered();
    theme::Painter p(ImGui::GetWindowDrawList());
    p.rect_filled(area, 8, theme::rgb(0xFAF7F1));
    p.rect_stroke(area, 8, {1.5f, theme::rgb(0xC4984E)});
    const auto& data = m.keyboard_editor->data;
    shared::tools::GuideLayout layout;
    shared::piano_keyboard::layout_at_into(data, 0, 0, panel.scale, layout);
    const auto o = panel.diagram_origin();
    canvas::paint_guide_layout(p, layout, data.color, ImVec2(o.x, o.y), 1.0f);
    for (size_t i = 0; i < pkt::kKeyboardControlCount; ++i) {
      const auto c = panel.button_cell(i);
      const Rect cell{ImVec2(c.min.x + 3, c.min.y + 3), ImVec2(c.max.x - 3, c.max.y - 3)};
      p.rect_stroke(cell, 4, {1.0f, theme::rgba(60, 46, 20, 128)});
      canvas::paint_text_anchored(p, canvas::kCenterCenter, pkt::label(pkt::KeyboardControl(i), data), 12,
                                  cell.center(), theme::rgb(0x785C28));
    }
    canvas::paint_text_anchored(p, canvas::kCenterCenter, "Done", 14,
                                ImVec2((area.min.x + area.max.x) / 2, area.max.y - 15), theme::rgb(0x785C28));
    if (on_panel) ImGui::SetTooltip("%s", "Click a key for the thumb, again for the next finger; after 5 it comes off");
  }
  ImGui::End();
  if (clicked_anywhere()) {
    if (auto q = latest_pointer()) {
      input.any_click = pkt::Point{q->x, q->y};
      if (on_panel && button_clicked(0)) input.primary_click = input.any_click;
    }
  }
  pkt::piano_keyboard_editor_frame(app, page.page_index, pr, input, ctx);
  if (std::exchange(m.repaint_requested, false)) request_repaint();
}

// ---------------------------------------------------------------------------------------------
// Block 4: the text editor.

// The text is stored as typed: only typed line breaks start a new row. Where the page leaves its
// rows no room beside the anchor, the text stands left of it (above it by the page's bottom) as
// far as needed, measured in page points so that the place is the same at every zoom; a stored
// text keeps its place until it is changed. The editor's rows stand where the text is painted. Its
// frame is the part of them (as wide as the empty editor at least) inside the visible part of the
// page (inside the page while they are out of view), and it scrolls its rows to keep the caret
// inside the frame. While typing, the board scrolls to keep the caret in view where it is painted.
constexpr float kTextEditorMinWidth = 150;

// The widest row of a text painted at `size` points, whatever the zoom: the widest of the bakes it
// may be drawn from (each bake's rounded advances give a slightly different width).
float widest_row_at_any_zoom(std::string_view text, float size) {
  const std::string shaped = bidi::bidi_layout_job({platform::gui::Family::Proportional, size}, {}, text, 0).text;
  float widest = 0;
  const auto measure = [&](float baked) {
    const ImFont* f = theme::font(platform::gui::Family::Proportional, baked, shaped);
    for (size_t at = 0; at <= shaped.size();) {
      const size_t end = std::min(shaped.find('\n', at), shaped.size());
      widest = std::max(widest, f->CalcTextSizeA(size, FLT_MAX, 0.0f, shaped.data() + at, shaped.data() + end).x);
      at = end + 1;
    }
  };
  for (float baked : platform::gui::kProportionalSizes) measure(baked);
  for (float baked : platform::gui::kStampSizes) measure(baked);
  return widest;
}

// Where the text in the editor stands on its page.
shared::model::PagePoint text_place_for(const app::MarkupState& m, const PageCtx& page) {
  const shared::model::PagePoint at = m.text_place->second;
  if (m.editing_text && m.text_buffer == m.text_opened) return at;
  const float pw = page.rect.width() / page.scale, ph = page.rect.height() / page.scale;
  if (!(pw > 0 && ph > 0)) return at;
  const float size = m.text_style.size;
  // The rows' span from the place, in page points, with room for the caret at their end;
  // right-to-left rows end where the painter ends them.
  constexpr float kCaretRoom = 2;
  const float wide = widest_row_at_any_zoom(m.text_buffer, size) + kCaretRoom;
  const bool rtl = bidi::text_is_rtl(m.text_buffer);
  const float end = rtl ? shared::markup_metrics::text_box(m.text_buffer, size).first : wide;
  const float start = end - wide;
  const float tall = size * float(1 + std::count(m.text_buffer.begin(), m.text_buffer.end(), '\n'));
  shared::model::PagePoint p = at;
  if (p.x + end / pw > 1) p.x = std::max(1 - end / pw, std::min(at.x, -start / pw));
  if (p.y + tall / ph > 1) p.y = std::max(1 - tall / ph, std::min(at.y, 0.0f));
  return p;
}

struct TextEditorFrame {
  ImVec2 pos, size;  // the editor's frame
  ImVec2 box;        // the rows' top-left: where the text is painted
  float box_width = 0;
};

// [lo, hi] made at least n long inside [min, max], keeping to where it was.
void at_least(float& lo, float& hi, float n, float min, float max) {
  n = std::min(n, max - min);
  if (hi - lo >= n) return;
  lo = std::clamp(std::min(lo, hi - n), min, max - n);
  hi = lo + n;
}

TextEditorFrame text_editor_frame(const app::MarkupState& m, const PageCtx& page, const ColumnArea& col,
                                  const bidi::Galley& rows, shared::model::PagePoint place, bool rtl) {
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const float caret = 2;
  const ImVec2 at = on_screen(page, place);
  TextEditorFrame f;
  f.box_width = rows.size.x + caret;
  // Right-to-left rows end at the place plus the text's estimated width, as the painter ends them.
  const float end =
      rtl ? at.x + shared::markup_metrics::text_box(m.text_buffer, m.text_style.size).first * page.scale : 0;
  f.box = ImVec2(rtl ? end - f.box_width : at.x, at.y);
  const float w = rtl ? f.box_width : std::max(kTextEditorMinWidth - 2 * pad.x, f.box_width);
  Rect fr{ImVec2(rtl ? end - w - pad.x : at.x - pad.x, at.y - pad.y),
          ImVec2(rtl ? end + pad.x : at.x + w + pad.x, at.y + rows.size.y + pad.y)};
  Rect bound{ImMax(page.rect.min, col.clip.min), ImMin(page.rect.max, col.clip.max)};
  const bool shown = bound.width() > 0 && bound.height() > 0 && fr.min.x < bound.max.x && fr.max.x > bound.min.x &&
                     fr.min.y < bound.max.y && fr.max.y > bound.min.y;
  if (!shown) bound = page.rect;
  fr = Rect{ImMax(fr.min, bound.min), ImMin(fr.max, bound.max)};
  at_least(fr.min.x, fr.max.x, caret + 2 * pad.x, bound.min.x, bound.max.x);
  at_least(fr.min.y, fr.max.y, rows.row_height + 2 * pad.y, bound.min.y, bound.max.y);
  f.pos = ImFloor(fr.min);  // where the toolkit puts the area's corner
  f.size = ImVec2(fr.max.x - f.pos.x, fr.max.y - f.pos.y);
  return f;
}

// Scrolls the board by as little as brings `r`, grown by the editor's padding, inside its visible
// rectangle (its start, where it is larger).
void scroll_board_to(const ColumnArea& col, const Rect& r) {
  if (!col.window) return;
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const auto by = [](float lo, float hi, float min, float max) {
    if (lo < min || hi - lo > max - min) return lo - min;
    return hi > max ? hi - max : 0.0f;
  };
  const float dx = by(r.min.x - pad.x, r.max.x + pad.x, col.clip.min.x, col.clip.max.x);
  const float dy = by(r.min.y - pad.y, r.max.y + pad.y, col.clip.min.y, col.clip.max.y);
  if (dx != 0) ImGui::SetScrollX(col.window, col.window->Scroll.x + dx);
  if (dy != 0) ImGui::SetScrollY(col.window, col.window->Scroll.y + dy);
  if (dx != 0 || dy != 0) request_repaint();
}

void text_block(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page) {
  auto& m = app::markup(app);
  if (!m.text_place || m.text_place->first != page.page_index || page_dragged(page)) return;
  bool submitted = false, cancelled = false;
  const float size = m.text_style.size * page.scale;
  const auto c = m.text_style.color;
  const auto layouter =
      bidi::create_bidi_layouter({platform::gui::Family::Proportional, size}, theme::Color{c.r, c.g, c.b, c.a});
  const bool rtl = bidi::text_is_rtl(m.text_buffer);
  const TextEditorFrame frame =
      text_editor_frame(m, page, col, layouter(m.text_buffer, 0), text_place_for(m, page), rtl);
  ImGuiID opening = 0;  // the key of the editor's opening in the frame values
  if (begin_area(col, "text_input_area", frame.pos, false)) {
    // The field's own rows are as tall as the painted ones, however large its font was baked.
    const ImFont* baked = theme::font(platform::gui::Family::Proportional, size);
    ImGui::SetWindowFontScale(size / (ImGui::GetIO().FontGlobalScale * baked->FontSize * baked->Scale));
    const ImGuiID editor = ImGui::GetID("text_input");
    // From its opening until it holds the focus (the toolkit hands it over frames later) the
    // editor takes no character: what is typed after the click that opened it goes to its text.
    auto& values = platform::gui::gui().values;
    opening = ImHashStr("text_opening", 0, editor);
    if (m.text_focus_request) values[opening] = 1;
    if (values.contains(opening) && !ctx.input_blocked && !bidi::has_focus(editor)) {
      if (const std::string typed = typed_after_click(); !typed.empty()) {
        m.text_buffer += typed;
        ImGui::GetIO().InputQueueCharacters.resize(0);
        bidi::cursor_to_end_on_focus(editor);
        request_repaint();
      }
    }
    if (m.text_focus_request) {
      bidi::open_fresh(editor);
      m.text_focus_request = false;
    } else if (!m.editing_text && !bidi::has_focus(editor) && m.text_buffer.empty()) {
      bidi::request_focus(editor);
    }
    bidi::TextEditStyle st;
    st.width = frame.size.x;
    st.height = frame.size.y;
    st.wrap = -1;
    st.align_right = rtl;
    st.box = frame.box;
    st.box_width = frame.box_width;
    const auto r = bidi::bidi_text_edit_multiline("text_input", m.text_buffer, layouter, st);
    if (r.has_focus) values.erase(opening);
    if (r.changed) {
      request_repaint();  // the frame was sized for the text before this edit
      if (r.caret) scroll_board_to(col, *r.caret);  // the typed row in view where it is painted
    }
    // Another tool keeps the text, as a click away does.
    const bool armed = app.current_tool == ToolType::Text || (m.editing_text && app.current_tool == ToolType::Mover);
    if (ctx.input_blocked) {
      if (r.lost_focus) bidi::request_focus(editor);  // kept as it is until the worker is done
    } else if (escape_pressed()) {
      cancelled = true;
      bidi::surrender_focus(editor);
    } else if (!armed || enter_without_shift() || r.lost_focus || (r.has_focus && r.out_of_sight)) {
      // Scrolled wholly out of the window it takes no key: it closes as on a click away.
      submitted = true;
      bidi::surrender_focus(editor);
    }
  }
  ImGui::End();
  if ((submitted || cancelled) && opening) platform::gui::gui().values.erase(opening);
  m.text_shown = app::MarkupState::TextShown{m.text_buffer, {page.page_index, text_place_for(m, page)}};
  app::finish_text_input(app, ctx, submitted, cancelled);
}

// ---------------------------------------------------------------------------------------------
// Blocks 5 and 9: the new-comment and comment edit editors.

struct ComposerFlags {
  bool submitted = false, cancelled = false;
};

// While input is blocked the composers report nothing, and a focus lost meanwhile comes back.
ComposerFlags comment_input_contents(std::string& buffer, bool blocked) {
  ComposerFlags f;
  const ImGuiID editor = ImGui::GetID("comment_input_edit");
  // Not from a widget that holds the press (a button of the composer, a tool button).
  if (!bidi::has_focus(editor) && buffer.empty() && ImGui::GetActiveID() == 0) bidi::request_focus(editor);
  const auto out = markdown::render_comment_composer("comment_input_edit", buffer, "Add a comment...", 260);
  if (blocked) {
    if (out.editor.lost_focus) bidi::request_focus(editor);
  } else if (out.cancel_clicked || escape_pressed()) {
    f.cancelled = true;
    bidi::surrender_focus(editor);
  } else if (out.save_clicked || enter_without_shift()) {
    f.submitted = true;
    bidi::surrender_focus(editor);
  } else if (out.editor.lost_focus && !out.markup_applied && !focus_moved_within_area()) {
    // Focus lost to the page (not to one of the composer's own buttons).
    f.submitted = true;
  }
  return f;
}

ComposerFlags comment_edit_contents(std::string& buffer, bool blocked) {
  ComposerFlags f;
  const ImGuiID editor = ImGui::GetID("comment_edit_edit");
  const auto out = markdown::render_comment_composer("comment_edit_edit", buffer, "Edit your comment...", 260);
  if (blocked) {
    if (!out.editor.has_focus) bidi::request_focus(editor);
    return f;
  }
  const bool used = out.markup_applied || out.save_clicked || out.cancel_clicked;
  if (out.cancel_clicked) {
    f.cancelled = true;
    bidi::surrender_focus(editor);
    return f;
  }
  if (!out.editor.has_focus && !used && !focus_moved_within_area()) bidi::request_focus(editor);
  if (escape_pressed()) {
    f.cancelled = true;
  } else if (out.save_clicked || enter_without_shift()) {
    f.submitted = true;
  } else if (out.editor.lost_focus && !out.markup_applied && !focus_moved_within_area()) {
    f.submitted = true;
  }
  if (f.cancelled || f.submitted) bidi::surrender_focus(editor);
  return f;
}

void comment_input_block(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page) {
  auto& m = app::markup(app);
  if (!m.comment_place || m.comment_place->first != page.page_index || page_dragged(page)) return;
  ComposerFlags f;
  if (begin_area(col, "comment_input_area",
                 area_inside_view(col, "comment_input_area", on_screen(page, m.comment_place->second)), false))
    f = comment_input_contents(app.tools.page.comment_buffer, ctx.input_blocked);
  ImGui::End();
  app::finish_comment_input(app, ctx, f.submitted, f.cancelled);
}

void comment_edit_block(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page) {
  const auto& id = app.tools.page.editing_comment_id;
  if (!id || page_dragged(page)) return;
  const auto& comments = app.sidecar().comments;
  auto it = comments.find(*id);
  if (it == comments.end() || it->second.page_index != page.page_index) return;
  const std::string cid = *id;
  ComposerFlags f;
  if (begin_area(col, "comment_edit_area", area_inside_view(col, "comment_edit_area", on_screen(page, it->second.pos)),
                 false))
    f = comment_edit_contents(app.tools.page.comment_buffer, ctx.input_blocked);
  ImGui::End();
  app::finish_comment_edit(app, ctx, cid, f.submitted, f.cancelled);
}

// ---------------------------------------------------------------------------------------------
// Blocks 6 to 8: the dials that wait for a choice.

float length(ImVec2 d) { return std::hypot(d.x, d.y); }

void barre_dial_block(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page) {
  auto target = app::barre_dial_target(app, page.page_index);
  if (!target || page_dragged(page)) return;
  const ImVec2 c = dial_inside_view(col, on_screen(page, target->start), canvas::kBarreDialRadius);
  const ImVec2 p = latest_pointer().value_or(c);
  const ImVec2 d(p.x - c.x, p.y - c.y);
  col.paint_on_top([c, d](theme::Painter& p) { canvas::paint_barre_dial(p, c, d.x, d.y); });
  request_repaint();
  bool& shown = app::strings(app).barre_dial.shown;
  const bool click = clicked_anywhere() && shown;
  shown = true;
  const bool escape = escape_pressed();
  if (page.rect.contains(p)) {
    const float len = length(d);
    if (click && len >= 10.0f && len <= 320.0f) {
      const auto fret = barre_label::fret_from_vector(d.x, d.y).value_or(1);
      app::pick_barre_position(app, ctx, page.page_index, *target, fret);
    } else if (click || escape) {
      app::dismiss_barre_dial(app);
    }
  } else if (click || escape) {
    app::dismiss_barre_dial(app);
  }
}

void piano_guide_dial_block(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page) {
  namespace pg = tools::piano_guide;
  auto& m = app::markup(app);
  auto& pending = m.pending_guide;
  if (!pending || pending->page_index != page.page_index) return;
  const ImVec2 end = on_screen(page, pending->end);
  const ImVec2 c = dial_inside_view(col, end, canvas::kPianoDialRadius);
  const DialPointerInput in = dial_pointer_input();
  const ImVec2 p = in.pointer.value_or(c);
  if (in.escape) {
    pg::cancel_piano_guide_dial(app);
    return;
  }
  if (!pending->dial_anchor) {  // phase 0: the release that ended the drag
    if (in.released) {
      // The press origin is gone on the release frame: the release point decides.
      const ImVec2 q = p;
      if (length(ImVec2(q.x - end.x, q.y - end.y)) <= 84.0f) {
        pending->dial_anchor = shared::tools::Point{c.x, c.y};
      } else if (col.clip.contains(q)) {
        if (pg::resolve_piano_guide_dial(app)) ctx.changed = true;
      }
    }
  } else if (in.pressed && on_board(col, p)) {  // phase 1: the press on the board that picks
    const auto pick = shared::piano_guide::dial_pick(pending->kind, {p.x - c.x, p.y - c.y});
    const auto written = pick ? pg::answer_piano_guide_dial(app, *pick) : pg::resolve_piano_guide_dial(app);
    if (written) ctx.changed = true;
  }
  if (!pending) return;
  // The preview with the slice under the pointer applied, and the dial.
  shared::piano::PianoGuideData preview;
  preview.page_index = page.page_index;
  preview.kind = pending->kind;
  preview.start = pending->start;
  preview.end = pending->end;
  preview.style = m.piano.guide_style;
  if (auto k = shared::piano_guide::dial_pick(pending->kind, {p.x - c.x, p.y - c.y}))
    preview.style = shared::piano_guide::with_dial_pick(preview.style, pending->kind, *k);
  preview.color = m.piano.guide_color;
  preview.width = m.piano.guide_width;
  const auto layout =
      shared::piano_guide::layout(preview, page.rect.width() / page.scale, page.rect.height() / page.scale);
  theme::Painter painter = col.painter();
  canvas::paint_guide_layout(painter, layout, preview.color, page.rect.min, page.scale);
  col.paint_on_top([kind = pending->kind, c, d = ImVec2(p.x - c.x, p.y - c.y)](theme::Painter& top) {
    canvas::paint_piano_guide_dial(top, kind, c, d.x, d.y);
  });
  request_repaint();
}

void notation_dial_block(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page) {
  auto& dial = app::strings(app).notation;
  if (!dial.is_open() || dial.page != page.page_index || page_dragged(page)) return;
  const shared::tools::Rect visible{
      {std::max(page.rect.min.x, col.clip.min.x), std::max(page.rect.min.y, col.clip.min.y)},
      {std::min(page.rect.max.x, col.clip.max.x), std::min(page.rect.max.y, col.clip.max.y)}};
  const ImVec2 raw = on_screen(page, dial.press);
  const auto cc = notation_dial::clamp_center(visible, {raw.x, raw.y}, notation_dial::kDialRadius);
  const ImVec2 c(cc.x, cc.y);
  dial.drawn_center = std::pair{c.x, c.y};
  const ImVec2 p = latest_pointer().value_or(c);
  theme::Painter painter(ImGui::GetForegroundDrawList());  // the "notation_dial" layer
  canvas::paint_notation_dial(painter, c, p.x - c.x, p.y - c.y);
  request_repaint();
  const bool escape = escape_pressed();
  auto close = [&] {
    app::close_notation_dial(app);
    app::finish_magic_pen(app, ToolType::Notation, std::nullopt);
  };
  if (!dial.released) {  // its opening frame: no click counts
    if (escape) close();
    else dial.released = true;
    return;
  }
  const bool click = clicked_anywhere();
  if (visible.contains({p.x, p.y})) {
    if (click && length(ImVec2(p.x - c.x, p.y - c.y)) <= notation_dial::kPickReach) {
      const auto symbol = notation_dial::symbol_from_vector(p.x - c.x, p.y - c.y);
      if (!symbol) {
        close();
        return;
      }
      if (auto id = app::commit_notation_symbol(app, *symbol)) {
        ctx.changed = true;
        app::finish_magic_pen(app, ToolType::Notation,
                              shared::tools::SelectedItem(shared::tools::SelectedKind::NotationStamp, *id));
      } else {
        app::finish_magic_pen(app, ToolType::Notation, std::nullopt);
      }
    } else if (click || escape) {
      close();
    }
  } else if (click || escape) {
    close();
  }
}

}  // namespace

std::string overlay_area_name(const ColumnArea& col, const char* name) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "##%s_%08x", name, unsigned(col.id));
  return buf;
}

void page_overlays(app::PdfViewerApp& app, ColumnArea& col, app::FrameCtx& ctx, PageCtx& page,
                   platform::gui::GuiContext&) {
  // A page without area takes no input.
  if (!(page.rect.width() > 0.0f) || !(page.rect.height() > 0.0f)) return;
  const KeysWithheld quiet(ctx.input_blocked);
  fretboard_block(app, col, ctx, page);          // 1
  violin_fingerboard_block(app, col, ctx, page);  // 2
  piano_keyboard_block(app, col, ctx, page);      // 3
  text_block(app, col, ctx, page);                // 4
  comment_input_block(app, col, ctx, page);       // 5
  barre_dial_block(app, col, ctx, page);          // 6
  piano_guide_dial_block(app, col, ctx, page);    // 7
  notation_dial_block(app, col, ctx, page);       // 8
  comment_edit_block(app, col, ctx, page);        // 9
}

}  // namespace client::ui
