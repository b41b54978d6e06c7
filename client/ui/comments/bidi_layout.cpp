#include "client/ui/comments/bidi_layout.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "client/bidi/shaping.h"
#include "client/theme/painter.h"
#include "platform/gui/gui_context.h"

namespace client::ui::bidi {

namespace {

using platform::gui::Key;

ImGuiID focus_key(ImGuiID editor) { return ImHashStr("bidi_focus_request", 0, editor); }
// Set while a focus request is under way for an editor ImGui keeps no state for.
ImGuiID focus_at_end_key(ImGuiID editor) { return ImHashStr("bidi_focus_at_end", 0, editor); }
// Set with a focus request for an opening that keeps nothing of an earlier edit under the id.
ImGuiID fresh_key(ImGuiID editor) { return ImHashStr("bidi_focus_fresh", 0, editor); }
// The frame at whose end the editor last held the focus.
ImGuiID focused_frame_key(ImGuiID editor) { return ImHashStr("bidi_focused_frame", 0, editor); }

size_t utf8_step(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  return std::min(n, s.size() - i);
}

int resize_callback(ImGuiInputTextCallbackData* d) {
  if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* s = static_cast<std::string*>(d->UserData);
    s->resize(static_cast<size_t>(d->BufTextLen));
    d->Buf = s->data();
  }
  return 0;
}

// Left-to-right rows: the x of byte offset b within row r, from the row's left edge.
float x_in_row(const Galley& g, const Galley::Row& r, size_t b) {
  ImFont* f = theme::font(g.job.font.family, g.job.font.size, g.job.text);
  const char* base = g.job.text.data();
  return f->CalcTextSizeA(g.job.font.size, FLT_MAX, 0.0f, base + r.begin, base + std::clamp(b, r.begin, r.end)).x;
}

// The row holding byte offset b: the row it starts or lies in; at a row's end, that row only when
// it is the last one or the next row does not start there.
size_t row_of(const Galley& g, size_t b) {
  for (size_t i = 0; i < g.rows.size(); ++i) {
    const auto& r = g.rows[i];
    if (b < r.end || (b == r.end && (i + 1 == g.rows.size() || g.rows[i + 1].begin > b))) return i;
    if (b >= r.begin && b <= r.end && i + 1 < g.rows.size() && g.rows[i + 1].begin > b) return i;
  }
  return g.rows.empty() ? 0 : g.rows.size() - 1;
}

using client::bidi::SourceSpan;

// Where the editor's text sits on its painted rows: one cell per code point of the shaped text,
// in visual order, with the code points of the editor's text it shows.
struct Cells {
  struct Cell {
    size_t byte = 0;  // in the shaped text
    int row = -1;     // -1: not painted (a line break, a space a wrap swallowed)
    float x0 = 0, x1 = 0;
    SourceSpan src;
  };
  std::vector<Cell> cells;
  std::vector<int> of_source;  // code point of the editor's text -> its cell
  uint32_t length = 0;         // code points of the editor's text
};

// `spans` is the shaper's map, or null when the rows show the text itself.
Cells cells_of(const Galley& g, const std::vector<SourceSpan>* spans) {
  Cells c;
  const std::string& t = g.job.text;
  ImFont* f = theme::font(g.job.font.family, g.job.font.size, g.job.text);
  const float size = g.job.font.size;
  size_t ri = 0;
  float x = 0;
  for (size_t i = 0, v = 0; i < t.size(); ++v) {
    const size_t n = utf8_step(t, i);
    Cells::Cell cell;
    cell.byte = i;
    cell.src = spans && v < spans->size() ? (*spans)[v] : SourceSpan{static_cast<uint32_t>(v), 1, false};
    while (ri + 1 < g.rows.size() && g.rows[ri + 1].begin <= i) ++ri, x = 0;  // rows run in byte order
    if (ri < g.rows.size() && i >= g.rows[ri].begin && i < g.rows[ri].end) {
      const float w = f->CalcTextSizeA(size, FLT_MAX, 0.0f, t.data() + i, t.data() + i + n).x;
      cell.row = static_cast<int>(ri);
      cell.x0 = x;
      cell.x1 = x += w;
    }
    c.cells.push_back(cell);
    c.length = std::max(c.length, cell.src.first + cell.src.count);
    i += n;
  }
  c.of_source.assign(c.length, -1);
  for (size_t k = 0; k < c.cells.size(); ++k)
    for (uint32_t j = 0; j < c.cells[k].src.count; ++j)
      if (c.cells[k].src.first + j < c.length) c.of_source[c.cells[k].src.first + j] = static_cast<int>(k);
  return c;
}

// A row's left edge within the box (right-aligned rows end at its right edge).
float row_left(const Galley& g, size_t row, bool align_right, float box_width) {
  return align_right ? box_width - g.rows[row].width : 0.0f;
}

// The caret before code point `at` of the editor's text: its row and x within the box.
std::pair<size_t, float> caret_place(const Galley& g, const Cells& c, uint32_t at, bool align_right, float box_width) {
  const auto painted = [&](uint32_t k) -> const Cells::Cell* {
    if (k >= c.of_source.size() || c.of_source[k] < 0) return nullptr;
    const auto& cell = c.cells[size_t(c.of_source[k])];
    return cell.row >= 0 ? &cell : nullptr;
  };
  const auto place = [&](const Cells::Cell& cell, float x) {
    return std::pair{size_t(cell.row), row_left(g, size_t(cell.row), align_right, box_width) + x};
  };
  if (const auto* cell = at > 0 ? painted(at - 1) : nullptr) {  // the trailing edge of the one before
    if (at < cell->src.first + cell->src.count) return place(*cell, (cell->x0 + cell->x1) * 0.5f);  // in a ligature
    return place(*cell, cell->src.rtl ? cell->x0 : cell->x1);
  }
  if (const auto* cell = painted(at))  // at a line's start: the leading edge of the one after
    return place(*cell, cell->src.rtl ? cell->x1 : cell->x0);
  // An empty line: the start of the row the caret's byte lies in.
  size_t byte = g.job.text.size();
  if (at < c.of_source.size() && c.of_source[at] >= 0) byte = c.cells[size_t(c.of_source[at])].byte;
  const size_t row = row_of(g, byte);
  return {row, row < g.rows.size() ? row_left(g, row, align_right, box_width) : 0.0f};
}

// The code point of the editor's text before which a point (relative to the box's top-left)
// puts the caret: the nearer side of the character under it, read in that character's direction.
uint32_t source_at(const Galley& g, const Cells& c, ImVec2 p, bool align_right, float box_width) {
  if (g.rows.empty()) return 0;
  const float h = g.row_height > 0 ? g.row_height : 1;
  const auto ri = static_cast<size_t>(std::clamp(std::floor(p.y / h), 0.0f, float(g.rows.size() - 1)));
  const float x = p.x - row_left(g, ri, align_right, box_width);
  const Cells::Cell* best = nullptr;
  for (const auto& cell : c.cells) {
    if (cell.row != static_cast<int>(ri)) continue;
    if (!best || x >= cell.x0) best = &cell;
    if (x < cell.x1) break;
  }
  if (!best) {  // an empty row: before the line break that ends it (or the text's end)
    for (const auto& cell : c.cells)
      if (cell.byte >= g.rows[ri].begin) return cell.src.first;
    return c.length;
  }
  const bool left_half = x < (best->x0 + best->x1) * 0.5f;
  const uint32_t before = best->src.first, after = best->src.first + best->src.count;
  return left_half != best->src.rtl ? before : after;
}

// The caret and selection of a focused editor, painted from the shaped rows; a primary press or
// drag on the editor places the cursor through the same rows, in both directions of text.
void caret_from_rows(ImGuiInputTextState* state, const Galley& g, const Cells& c, ImDrawList* list, ImVec2 inner,
                     ImVec2 min, ImVec2 max, bool align_right, float box_width, theme::Color selection) {
  if (!state) return;
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 o = io.MouseClickedPos[0];
  const bool began_here = o.x >= min.x && o.x <= max.x && o.y >= min.y && o.y <= max.y;
  if (io.MouseDown[0] && began_here && io.MouseClickedLastCount[0] < 2) {  // a double-click keeps its word
    const auto at = static_cast<int>(
        source_at(g, c, ImVec2(io.MousePos.x - inner.x, io.MousePos.y - inner.y), align_right, box_width));
    if (io.MouseClicked[0]) state->Stb.select_start = at;
    state->Stb.cursor = state->Stb.select_end = at;
    state->Stb.has_preferred_x = 0;
  }
  theme::Painter p(list);
  const auto a = static_cast<uint32_t>(std::max(0, std::min(state->Stb.select_start, state->Stb.select_end)));
  const auto b = static_cast<uint32_t>(std::max(0, std::max(state->Stb.select_start, state->Stb.select_end)));
  if (a < b)
    for (const auto& cell : c.cells) {
      if (cell.row < 0 || cell.src.first + cell.src.count <= a || cell.src.first >= b) continue;
      const float left = inner.x + row_left(g, size_t(cell.row), align_right, box_width);
      const float y = inner.y + g.row_height * float(cell.row);
      p.rect_filled(theme::Rect{ImVec2(left + cell.x0, y), ImVec2(left + cell.x1, y + g.row_height)}, 0, selection);
    }
  const float h = g.row_height > 0 ? g.row_height : g.job.font.size;
  if (g.rows.empty()) {
    const float x = inner.x + (align_right ? box_width - 1 : 0);
    p.rect_filled(theme::Rect{ImVec2(x, inner.y), ImVec2(x + 1, inner.y + h)}, 0, g.job.color);
    return;
  }
  const auto [row, x0] = caret_place(g, c, static_cast<uint32_t>(std::max(0, state->Stb.cursor)), align_right, box_width);
  const float x = std::min(inner.x + x0, inner.x + box_width - 1), y = inner.y + g.row_height * float(row);
  p.rect_filled(theme::Rect{ImVec2(x, y), ImVec2(x + 1, y + h)}, 0, g.job.color);
}

ImGuiID scroll_key(ImGuiID editor, int axis) { return ImHashStr(axis ? "bidi_scroll_y" : "bidi_scroll_x", 0, editor); }

// How far the rows are scrolled from their box, kept per editor: no further than to show the
// rows' far end (or their start) at the frame's edge, and just far enough to keep the caret
// inside the frame. A newly focused editor starts from its box.
ImVec2 scroll_to_caret(const TextEditResponse& r, const Galley& g, ImVec2 box, float box_w, bool align_right,
                       std::optional<std::pair<size_t, float>> caret) {
  auto& values = platform::gui::gui().values;
  const float row_h = g.row_height > 0 ? g.row_height : g.job.font.size;
  const float left = box.x + (align_right ? box_w - g.size.x : 0.0f) - r.min.x;
  const float top = box.y - r.min.y;
  const float extent[2] = {r.max.x - r.min.x, r.max.y - r.min.y};
  const float lo[2] = {std::min(0.0f, left), std::min(0.0f, top)};
  const float hi[2] = {std::max(0.0f, left + g.size.x + 1 - extent[0]), std::max(0.0f, top + g.size.y - extent[1])};
  float d[2] = {0, 0};
  for (int a = 0; a < 2; ++a) {
    const ImGuiID key = scroll_key(r.id, a);
    if (!r.has_focus) {
      values.erase(key);
      continue;
    }
    if (auto it = values.find(key); it != values.end() && !r.gained_focus) d[a] = float(it->second);
    d[a] = std::clamp(d[a], lo[a], hi[a]);
    if (caret) {
      // The caret's near and far edge, from the frame's top-left with the rows in their box.
      const float c0 = a ? top + row_h * float(caret->first) : box.x - r.min.x + caret->second;
      const float c1 = a ? c0 + row_h : c0 + 1;
      d[a] = std::min(std::max(d[a], c1 - extent[a]), c0);
    }
    values[key] = d[a];
  }
  return ImVec2(d[0], d[1]);
}

}  // namespace

LayoutJob bidi_layout_job(theme::FontId font, theme::Color color, std::string_view text, float wrap_width) {
  LayoutJob job;
  auto shaped = client::bidi::bidi_reshape(text);
  job.text = shaped ? std::move(*shaped) : std::string(text);
  job.font = font;
  job.color = color;
  job.wrap_width = wrap_width;
  return job;
}

Galley layout(LayoutJob job) {
  Galley g;
  g.job = std::move(job);
  ImFont* f = theme::font(g.job.font.family, g.job.font.size, g.job.text);
  const float size = g.job.font.size;
  const float scale = size / f->FontSize;
  const float wrap = g.job.wrap_width > 0 ? g.job.wrap_width : FLT_MAX;
  g.row_height = size;
  const std::string& t = g.job.text;
  const char* base = t.data();
  size_t line = 0;
  while (true) {
    size_t nl = t.find('\n', line);
    const size_t line_end = nl == std::string::npos ? t.size() : nl;
    size_t at = line;
    do {
      size_t end = line_end;
      if (wrap < FLT_MAX && at < line_end) {
        const char* e = f->CalcWordWrapPositionA(scale, base + at, base + line_end, wrap);
        end = static_cast<size_t>(e - base);
        if (end <= at) end = at + utf8_step(t, at);  // a character wider than the wrap still moves on
      }
      const float w = f->CalcTextSizeA(size, FLT_MAX, 0.0f, base + at, base + end).x;
      g.rows.push_back({at, end, w});
      g.size.x = std::max(g.size.x, w);
      at = end;
      while (at < line_end && (t[at] == ' ' || t[at] == '\t')) ++at;  // a wrapped row starts at its word
    } while (at < line_end);
    if (nl == std::string::npos) break;
    line = nl + 1;
  }
  g.size.y = g.row_height * static_cast<float>(g.rows.size());
  return g;
}

void Galley::paint(ImDrawList* list, ImVec2 pos, bool align_right, float box_width) const {
  theme::Painter p(list);
  float y = pos.y;
  for (const Row& r : rows) {
    if (r.end > r.begin) {
      const float x = align_right ? pos.x + box_width - r.width : pos.x;
      p.text(ImVec2(x, y), job.font.family, job.font.size, job.color,
             std::string_view(job.text).substr(r.begin, r.end - r.begin));
    }
    y += row_height;
  }
}

BidiLayouter create_bidi_layouter(theme::FontId font, theme::Color color) {
  return [font, color](std::string_view text, float wrap_width) {
    return layout(bidi_layout_job(font, color, text, wrap_width));
  };
}

bool text_is_rtl(std::string_view text) { return client::bidi::contains_rtl(text); }

void request_focus(ImGuiID editor) {
  auto& gui = platform::gui::gui();
  gui.values[focus_key(editor)] = 1;
  gui.repaint->request();  // the frames that hand the focus over come without waiting for input
}

void open_fresh(ImGuiID editor) {
  request_focus(editor);
  platform::gui::gui().values[fresh_key(editor)] = 1;
}

void cursor_to_end_on_focus(ImGuiID editor) { platform::gui::gui().values[focus_at_end_key(editor)] = 1; }

void surrender_focus(ImGuiID editor) {
  if (ImGui::GetActiveID() == editor) ImGui::ClearActiveID();
  platform::gui::gui().values.erase(focused_frame_key(editor));
}

bool has_focus(ImGuiID editor) { return editor != 0 && ImGui::GetActiveID() == editor; }

TextEditResponse bidi_text_edit_multiline(const char* id, std::string& text, const BidiLayouter& layouter,
                                          const TextEditStyle& st) {
  auto& gui = platform::gui::gui();
  TextEditResponse r;
  r.id = ImGui::GetID(id);
  if (auto it = gui.values.find(focus_key(r.id)); it != gui.values.end()) {
    gui.values.erase(it);
    if (gui.values.erase(fresh_key(r.id))) {
      // ImGui would bring back the cursor, selection and undo steps it kept for this id.
      if (has_focus(r.id)) ImGui::ClearActiveID();
      gui.values.erase(focused_frame_key(r.id));
      if (ImGuiInputTextState* kept = ImGui::GetInputTextState(r.id)) kept->ID = 0;
    }
    ImGui::SetKeyboardFocusHere();
    gui.repaint->request();  // ImGui activates the editor in the next frame
    // Without a kept cursor (a toolbar edit keeps one), the editor takes the focus with the
    // cursor at the end of the text, not at its start.
    if (!ImGui::GetInputTextState(r.id)) gui.values[focus_at_end_key(r.id)] = 1;
  }
  const bool was_active = has_focus(r.id);
  // Held at the end of the last frame: a widget drawn before this one (the page, a tool button)
  // may have taken the focus in this frame already.
  const int frame_now = ImGui::GetFrameCount();
  const auto held = gui.values.find(focused_frame_key(r.id));
  const bool had_focus = was_active || (held != gui.values.end() && held->second == double(frame_now - 1));

  // The editor's own font and size, so its cursor sits on the painted rows.
  const Galley probe = layouter("", 0);
  ImFont* f = theme::font(probe.job.font.family, probe.job.font.size);
  ImGui::PushFont(f);  // baked at the size (the next larger size draws a little large)
  const ImGuiStyle& style = ImGui::GetStyle();
  const float line = ImGui::GetTextLineHeight();
  const ImVec2 size(st.width, st.height > 0 ? st.height
                                           : line * static_cast<float>(std::max(1, st.rows)) + style.FramePadding.y * 2);

  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 0));
  auto v4 = [](theme::Color c) { return ImVec4(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f); };
  ImGui::PushStyleColor(ImGuiCol_FrameBg, v4(st.background));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, v4(st.background));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, v4(st.background));
  // The selection is painted from the shaped rows below.
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, ImVec4(0, 0, 0, 0));

  // ImGui 1.86 knows Enter and Ctrl+Enter; here Enter ends the edit and Shift+Enter adds a line.
  ImGuiIO& io = ImGui::GetIO();
  const bool enter_key = gui.input.key_pressed(Key::Enter) || gui.input.key_pressed(Key::KpEnter);
  const bool shift = gui.input.mods().shift;
  const bool saved_ctrl = io.KeyCtrl;
  if (enter_key && was_active) io.KeyCtrl = shift;
  const ImGuiInputTextFlags flags = ImGuiInputTextFlags_CtrlEnterForNewLine | ImGuiInputTextFlags_CallbackResize;
  const ImVec2 frame = ImGui::CalcItemSize(size, ImGui::CalcItemWidth(), size.y);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float widest_before = window->DC.CursorMaxPos.x;
  // No scroll bar: it would scroll ImGui's own (transparent) text, not the painted rows.
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 0.0f);
  r.changed = ImGui::InputTextMultiline(id, text.data(), text.capacity() + 1, size, flags, resize_callback, &text);
  ImGui::PopStyleVar();
  io.KeyCtrl = saved_ctrl;
  ImGui::PopStyleColor(5);

  // The editor's frame, without the space its (invisible) label takes to the right; nor does the
  // label widen the group or window around it.
  r.min = ImGui::GetItemRectMin();
  r.max = ImVec2(r.min.x + frame.x, r.min.y + frame.y);
  window->DC.CursorMaxPos.x = std::max(widest_before, r.max.x);
  r.has_focus = has_focus(r.id);
  r.gained_focus = r.has_focus && !was_active;
  if (r.has_focus) {
    if (auto it = gui.values.find(focus_at_end_key(r.id)); it != gui.values.end()) {
      gui.values.erase(it);
      if (ImGuiInputTextState* state = ImGui::GetInputTextState(r.id)) {
        state->Stb.cursor = state->Stb.select_start = state->Stb.select_end = state->CurLenW;
        state->Stb.has_preferred_x = 0;
      }
    }
  }
  r.lost_focus = had_focus && !r.has_focus;
  r.enter = was_active && !r.has_focus && enter_key && !shift;
  if (r.has_focus) gui.values[focused_frame_key(r.id)] = double(frame_now);
  else gui.values.erase(focused_frame_key(r.id));

  // The shaped rows over the editor's transparent text, or the hint, on the editor's own child
  // window (its fill would cover the parent's list).
  ImDrawList* list = ImGui::GetWindowDrawList();
  {
    char name[256];
    ImFormatString(name, sizeof name, "%s/%s_%08X", ImGui::GetCurrentWindow()->Name, id, r.id);
    if (ImGuiWindow* child = ImGui::FindWindowByName(name); child && child->Active) {
      list = child->DrawList;
      r.out_of_sight = child->SkipItems;
    }
  }
  const ImVec2 inner(r.min.x + style.FramePadding.x, r.min.y + style.FramePadding.y);
  const float inner_w = std::max(0.0f, r.max.x - r.min.x - style.FramePadding.x * 2);
  // The rows show up to the frame's edges (the field's own clip keeps its padding free).
  list->PushClipRect(r.min, r.max, false);
  // A given wrap width as the caller measured it: the inner width, got back from screen
  // coordinates, can round across a row's width.
  const Galley rows = layouter(text, st.wrap < 0 ? 0 : st.wrap > 0 ? st.wrap : inner_w);
  const float box_w = st.box_width > 0 ? st.box_width : inner_w;
  const ImVec2 box = st.box ? *st.box : inner;
  ImGuiInputTextState* state = r.has_focus ? ImGui::GetInputTextState(r.id) : nullptr;
  std::optional<Cells> cells;
  std::optional<std::pair<size_t, float>> caret;
  if (state) {
    // The caret, the selection and clicks follow the painted rows, through the shaper's map.
    const auto mapped = client::bidi::bidi_reshape_mapped(text);
    const bool same = mapped && mapped->text == rows.job.text;  // the layouter shaped it the same way
    cells = cells_of(rows, same ? &mapped->spans : nullptr);
    if (!rows.rows.empty())
      caret = caret_place(rows, *cells, static_cast<uint32_t>(std::max(0, state->Stb.cursor)), st.align_right, box_w);
  }
  if (caret) {
    const float row_h = rows.row_height > 0 ? rows.row_height : rows.job.font.size;
    const ImVec2 c(box.x + caret->second, box.y + row_h * float(caret->first));
    r.caret = theme::Rect{c, ImVec2(c.x + 1, c.y + row_h)};
  }
  const ImVec2 scroll = scroll_to_caret(r, rows, box, box_w, st.align_right, caret);
  const ImVec2 shown(box.x - scroll.x, box.y - scroll.y);
  if (cells) caret_from_rows(state, rows, *cells, list, shown, r.min, r.max, st.align_right, box_w, st.selection);
  if (text.empty()) {
    if (!st.hint.empty()) {
      theme::Painter(list).text(shown, probe.job.font.family, probe.job.font.size, st.hint_color, st.hint);
    }
  } else {
    rows.paint(list, shown, st.align_right, box_w);
  }
  list->PopClipRect();
  ImGui::PopFont();
  return r;
}

}  // namespace client::ui::bidi
