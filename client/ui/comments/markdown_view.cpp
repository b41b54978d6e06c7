#include "client/ui/comments/markdown_view.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "client/bidi/shaping.h"
#include "client/bidi/utf8.h"
#include "client/markdown/markdown.h"
#include "client/theme/painter.h"
#include "client/ui/comments/framed.h"
#include "platform/gui/gui_context.h"

namespace client::ui::markdown {

namespace md = client::markdown;
using platform::gui::Family;
using theme::Color;
using theme::rgb;
using theme::rgba;

namespace {

constexpr Color kBody = rgba(237, 228, 214, 255);
constexpr Color kAccent = rgba(200, 170, 120, 255);  // marker, links, toolbar, Save fill
constexpr Color kHint = rgba(150, 142, 132, 255);
constexpr Color kSaveText = rgba(28, 24, 18, 255);
constexpr Color kEditorFill = rgba(20, 17, 16, 255);
constexpr Color kSelection = rgba(200, 170, 120, 90);
constexpr Color kHoverFill = rgba(200, 170, 120, 40);
constexpr Color kPressFill = rgba(200, 170, 120, 75);

// One piece of a block's flow: a word of a span (with the space after it), or a gap. Its text
// lies in the block's scratch text.
struct Piece {
  uint32_t begin = 0, length = 0;
  float width = 0;
  float gap_after = 0;
  const md::Span* link = nullptr;  // the link the piece belongs to
  Color color = kBody;
};

// Scratch reused by every block, so a warm frame lays blocks out without the heap.
struct BlockScratch {
  std::string text;
  std::vector<Piece> pieces;
};
BlockScratch& scratch() {
  thread_local BlockScratch s;
  return s;
}

// A span's shaped text cut into words, in the order they are placed along the block's direction
// (a right-to-left block places its visual text's words from the right).
void add_words(std::string_view visual, Color color, const md::Span* link, ImFont* font, float size, float space,
               bool rtl, BlockScratch& sc) {
  const size_t first = sc.pieces.size();
  size_t i = 0;
  while (i < visual.size()) {
    size_t j = visual.find(' ', i);
    if (j == std::string_view::npos) j = visual.size();
    Piece p;
    p.begin = static_cast<uint32_t>(sc.text.size());
    p.length = static_cast<uint32_t>(j - i);
    sc.text.append(visual.substr(i, j - i));
    p.width = font->CalcTextSizeA(size, FLT_MAX, 0.0f, visual.data() + i, visual.data() + j).x;
    p.link = link;
    p.color = color;
    size_t k = j;
    while (k < visual.size() && visual[k] == ' ') ++k;
    p.gap_after = space * static_cast<float>(k - j);
    sc.pieces.push_back(p);
    i = k;
  }
  if (rtl && sc.pieces.size() > first) {
    // Reversed, a word's spaces go to its other side.
    const auto begin = sc.pieces.begin() + static_cast<std::ptrdiff_t>(first);
    std::reverse(begin, sc.pieces.end());
    for (size_t w = first; w + 1 < sc.pieces.size(); ++w) sc.pieces[w].gap_after = sc.pieces[w + 1].gap_after;
    size_t lead = 0;
    while (lead < visual.size() && visual[lead] == ' ') ++lead;
    sc.pieces.back().gap_after = space * static_cast<float>(lead);
  }
}

void render_spans(const md::Block& block, float size, float width) {
  const bool rtl = md::block_direction(block) == client::bidi::Dir::Rtl;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float avail = std::max(1.0f, width > 0 ? width : ImGui::GetContentRegionAvail().x);
  ImFont* font = theme::font(Family::Proportional, size);
  const float space = font->CalcTextSizeA(size, FLT_MAX, 0.0f, " ").x;

  BlockScratch& sc = scratch();
  sc.text.clear();
  sc.pieces.clear();
  if (auto m = md::marker_text(block, rtl)) {
    sc.pieces.push_back({0, 0, 0, 8});
    Piece mp{static_cast<uint32_t>(sc.text.size()), static_cast<uint32_t>(m->size()),
             font->CalcTextSizeA(size, FLT_MAX, 0.0f, m->data(), m->data() + m->size()).x, 6, nullptr, kAccent};
    sc.text.append(*m);
    sc.pieces.push_back(mp);
  }
  for (const auto& s : block.spans) {
    // Bold takes the look's one mapping of strong text: with its explicit colour, the same label.
    const auto shaped = client::bidi::bidi_reshape(s.text);
    add_words(shaped ? std::string_view(*shaped) : std::string_view(s.text),
              s.kind == md::Span::Kind::Link ? kAccent : kBody, s.kind == md::Span::Kind::Link ? &s : nullptr, font,
              size, space, rtl, sc);
  }

  // Rows: pieces fill a row along the direction, then wrap. Rows outside the clip are not painted.
  const float row_h = size;
  float used = 0, y = origin.y;
  theme::Painter painter(ImGui::GetWindowDrawList());
  ImGuiID base = 0;  // the links' id base, made when a link is shown
  int index = 0;
  for (const Piece& p : sc.pieces) {
    if (used > 0 && used + p.width > avail) {
      used = 0;
      y += row_h;
    }
    const float x = rtl ? origin.x + avail - used - p.width : origin.x + used;
    if (p.length && ImGui::IsRectVisible(ImVec2(x, y), ImVec2(x + p.width, y + row_h))) {
      const std::string_view text(sc.text.data() + p.begin, p.length);
      painter.text(ImVec2(x, y), Family::Proportional, size, p.color, text);
      if (p.link) {
        const ImRect r(ImVec2(x, y), ImVec2(x + p.width, y + row_h));
        if (!base) base = ImGui::GetID("md_block");
        const ImGuiID id = ImHashData(&index, sizeof index, base);
        if (ImGui::ItemAdd(r, id)) {
          bool hovered = false, held = false;
          if (ImGui::ButtonBehavior(r, id, &hovered, &held)) md::open_link(p.link->url);
          if (hovered) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            painter.line_segment(ImVec2(x, y + row_h), ImVec2(x + p.width, y + row_h), {1, p.color});
          }
        }
      }
    }
    used += p.width + p.gap_after;
    ++index;
  }
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(avail, y + row_h - origin.y));
}

// A flat button: no background until hovered; at least `min` big.
bool flat_button(const char* id, std::string_view label, float size, Color color, ImVec2 min, ImVec2 pad,
                 Color fill = theme::TRANSPARENT, float rounding = 4) {
  const ImVec2 ts = theme::text_size(Family::Proportional, size, label);
  const ImVec2 sz(std::max(min.x, ts.x + pad.x * 2), std::max(min.y, ts.y + pad.y * 2));
  const bool clicked = ImGui::InvisibleButton(id, sz);
  const theme::Rect r{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  theme::Painter p(ImGui::GetWindowDrawList());
  if (fill.a) p.rect_filled(r, rounding, fill);
  if (ImGui::IsItemActive()) {
    p.rect_filled(r, rounding, kPressFill);
  } else if (ImGui::IsItemHovered()) {
    p.rect_filled(r, rounding, kHoverFill);
  }
  const ImVec2 c = r.center();
  p.text(ImVec2(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f), Family::Proportional, size, color, label);
  return clicked;
}

struct ToolButton {
  const char* label;
  const char* tip;
  md::MarkupAction action;
};
constexpr ToolButton kToolbar[] = {
    {"B", "Bold — **text**", md::MarkupAction::Bold},
    {"•", "Bullet list — - item", md::MarkupAction::BulletList},
    {"1.", "Numbered list — 1. item", md::MarkupAction::NumberedList},
    {"🔗", "Link — [text](url)", md::MarkupAction::Link},
};

// The stored cursor range of an editor, ordered; none when ImGui keeps no state for it.
std::optional<std::pair<size_t, size_t>> stored_selection(ImGuiID id) {
  ImGuiInputTextState* s = ImGui::GetInputTextState(id);
  if (!s) return std::nullopt;
  size_t a = static_cast<size_t>(s->Stb.select_start), b = static_cast<size_t>(s->Stb.select_end);
  if (a == b) a = b = static_cast<size_t>(s->Stb.cursor);
  if (a > b) std::swap(a, b);
  return std::pair{a, b};
}

// The editor's state takes the range, so focusing it keeps that selection (never select-all).
void store_selection(ImGuiID id, size_t start, size_t end) {
  ImGuiContext& g = *GImGui;
  ImGuiInputTextState& s = g.InputTextState;
  if (s.ID != id) {
    if (g.ActiveId == s.ID && s.ID != 0) return;  // another editor is typing into it
    s.ID = id;
    s.Stb = {};
    s.Stb.single_line = 0;
  }
  s.Stb.select_start = static_cast<int>(start);
  s.Stb.select_end = static_cast<int>(end);
  s.Stb.cursor = static_cast<int>(end);
  s.Stb.has_preferred_x = 0;
}

size_t char_count(std::string_view s) {
  size_t n = 0, i = 0;
  while (i < s.size()) {
    client::bidi::next_code_point(s, i);
    ++n;
  }
  return n;
}

}  // namespace

void render(std::string_view body, float width) {
  const float size = ImGui::GetFontSize();
  for (const md::Block& b : md::parse(body)) {
    if (b.kind == md::Block::Kind::Blank) {
      ImGui::Dummy(ImVec2(0, 6));
    } else {
      render_spans(b, size, width);
    }
  }
}

constexpr float kComposerMargin = 10;

float composer_width_within(float outer) { return std::max(outer - 2 * kComposerMargin, 1.0f); }

ComposerOutput render_comment_composer(const char* id, std::string& body, std::string_view hint, float width) {
  ComposerOutput out;
  const ImGuiID editor = ImGui::GetID(id);
  const size_t chars = char_count(body);
  auto sel = stored_selection(editor).value_or(std::pair{chars, chars});

  comments::FrameLook look = comments::FrameLook::uniform(kComposerMargin, 10);
  look.fill = rgba(26, 24, 22, 245);
  look.stroke = {1, rgba(212, 175, 55, 60)};
  look.shadow = rgba(0, 0, 0, 110);
  look.shadow_offset = ImVec2(0, 6);
  look.shadow_blur = 14;
  comments::FramedGroup frame(look, width);
  ImGui::PushID(id);

  std::optional<md::MarkupAction> action;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, ImGui::GetStyle().ItemSpacing.y));
  // 26 points each, narrower where the row would pass the composer's width.
  constexpr float kTools = float(std::size(kToolbar));
  const float tool_w = std::clamp((width - 2 * (kTools - 1)) / kTools, 1.0f, 26.0f);
  for (size_t i = 0; i < std::size(kToolbar); ++i) {
    if (i) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    if (flat_button("tool", kToolbar[i].label, 12, kAccent, ImVec2(tool_w, 22), ImVec2(4, 2))) action = kToolbar[i].action;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kToolbar[i].tip);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));

  if (action) {
    auto r = md::apply_markup(body, sel.first, sel.second, *action);
    body = std::move(r.body);
    store_selection(editor, r.start, r.end);
    bidi::request_focus(editor);
    platform::gui::gui().repaint->request();
    out.markup_applied = true;
  }

  ImGui::PopID();
  bidi::TextEditStyle st;
  st.width = width;
  st.rows = 3;
  st.align_right = bidi::text_is_rtl(body);
  st.hint = hint;
  st.hint_color = kHint;
  st.background = kEditorFill;
  st.selection = kSelection;
  static const bidi::BidiLayouter layouter = bidi::create_bidi_layouter({Family::Proportional, 14}, kBody);
  out.editor = bidi::bidi_text_edit_multiline(id, body, layouter, st);
  ImGui::PushID(id);

  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  // The hint on the left, Cancel and Save at the right end of the same row; where the row leaves
  // the hint no room beside them, the buttons go on a row of their own below it.
  constexpr std::string_view kNewLineHint = "Shift+Enter for a new line";
  constexpr float kHintGap = 8;
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const ImVec2 save_ts = theme::text_size(Family::Proportional, 11, "Save");
  const ImVec2 cancel_ts = theme::text_size(Family::Proportional, 11, "Cancel");
  const ImVec2 hint_ts = theme::text_size(Family::Proportional, 10, kNewLineHint);
  const ImVec2 pad(4, 2);
  const float save_w = std::max(26.0f, save_ts.x + 2 * pad.x), cancel_w = std::max(26.0f, cancel_ts.x + 2 * pad.x);
  const float row_h = 22;
  const bool beside = hint_ts.x + kHintGap + cancel_w + 2 + save_w <= width;
  const float hint_y = beside ? row.y + (row_h - hint_ts.y) * 0.5f : row.y;
  theme::Painter(ImGui::GetWindowDrawList()).text(ImVec2(row.x, hint_y), Family::Proportional, 10, kHint, kNewLineHint);
  if (!beside) ImGui::Dummy(hint_ts);
  const float buttons_y = beside ? row.y : ImGui::GetCursorScreenPos().y;
  const float right = row.x + width;
  ImGui::SetCursorScreenPos(ImVec2(right - save_w - 2 - cancel_w, buttons_y));
  out.cancel_clicked = flat_button("cancel", "Cancel", 11, kHint, ImVec2(26, row_h), pad);
  ImGui::SetCursorScreenPos(ImVec2(right - save_w, buttons_y));
  out.save_clicked = flat_button("save", "Save", 11, kSaveText, ImVec2(26, row_h), pad, kAccent, 4);
  ImGui::PopID();
  frame.end();
  return out;
}

}  // namespace client::ui::markdown
