// Gestures on the real frame that used to lose or misplace work: a click elsewhere while typing,
// the context menu of a selected mark, marks stored under a key other than their id, jumps past
// the last page, the comment popup's body and links in comment cards.
#include "client/actions/editor_commits.h"
#include "client/bidi/shaping.h"
#include "client/ui/comments/bidi_layout.h"
#include "client/comments/panel_actions.h"
#include "client/tools/string_tools.h"
#include "platform/desktop/url_opener.h"
#include "rig.h"
#include "tests/harness/rest.h"

namespace overlays_test {
namespace {

using shared::model::CommentData;
using shared::model::TextData;

const TextData* text_with(Rig& r, std::string_view s) {
  for (const auto& [id, t] : r.app().sidecar().texts)
    if (t.text == s) return &t;
  return nullptr;
}

// Typing, then clicking elsewhere on the page: what was typed is stored as Enter would store it,
// and nothing typed is lost.
TEST(ClickElsewhere, ATypedTextIsKept) {
  Rig r;
  r.app().current_tool = r.app().last_noted_tool = ToolType::Text;
  r.frame();
  r.click(r.at(0, 0.2f, 0.2f));
  r.frames(2);
  r.h.type("first");
  r.frames(2);
  r.click(r.at(0, 0.6f, 0.7f));
  r.frames(2);
  const TextData* t = text_with(r, "first");
  ASSERT_TRUE(t);
  EXPECT_NEAR(t->pos.x, 0.2f, 0.01f);
  EXPECT_EQ(r.app().sidecar().texts.size(), 1u);
}

TEST(ClickElsewhere, AnOwnCommentBeingEditedKeepsWhatWasTyped) {
  Rig r;
  CommentData c{"c1", "ana", 0, {0.5f, 0.6f}, "old", {0, 0, 0, 255}, 5};
  r.app().sidecar().comments[c.id] = c;
  client::app::write_record(r.app(), "comments_map", c);
  r.app().current_tool = r.app().last_noted_tool = ToolType::Comment;
  r.app().tools.page.editing_comment_id = "c1";
  r.app().tools.page.comment_buffer = "old";
  r.frames(3);
  r.clear_field();
  r.h.type("new words");
  r.frames(2);
  r.click(r.at(0, 0.2f, 0.2f));
  r.key(Key::Enter);
  EXPECT_EQ(r.stored<CommentData>("comments_map", "c1")->text, "new words");
}

struct MarkRig : Rig {
  MarkRig() {
    TextData t{"t1", "ana", 0, {0.3f, 0.3f}, "mark", {0, 0, 0, 255}, 16};
    app().sidecar().texts[t.id] = t;
    client::app::write_record(app(), "texts_map", t);
    app().current_tool = app().last_noted_tool = ToolType::Mover;
    frame();
  }
  ImVec2 on_mark() { return at(0, 0.3f, 0.3f); }
};

// The centre of the last frame's first text run holding `s`.
ImVec2 centre_of_text(Rig& r, std::string_view s) {
  auto runs = r.h.texts(s);
  return runs.empty() ? ImVec2(-1, -1) : runs.front()->rect.center();
}

TEST(ContextMenu, ASecondaryClickOffersDeleteThatDeletes) {
  MarkRig r;
  const ImVec2 p(r.on_mark().x + 4, r.on_mark().y + 4);
  r.click(p, 1);
  r.frame();
  ASSERT_TRUE(r.app().tools.page.context_target);
  auto m = r.area_rect("##mark_context_menu");  // holds only "Delete"
  ASSERT_TRUE(m);
  r.click(m->GetCenter());
  r.frame();
  EXPECT_FALSE(r.stored<TextData>("texts_map", "t1"));
  EXPECT_FALSE(r.app().tools.page.context_target);
}

// The menu's first frames come without input; then a menu at rest asks for no frame, and still
// shows in the next one drawn.
TEST(ContextMenu, AnOpenMenuAtRestAsksForNoFrame) {
  MarkRig r;
  r.frames(3);
  r.click(ImVec2(r.on_mark().x + 4, r.on_mark().y + 4), 1);
  ASSERT_TRUE(r.app().tools.page.context_target);
  EXPECT_TRUE(r.h.repaint_requested()) << "the frame that shows the menu";
  EXPECT_TRUE(harness::comes_to_rest(r.h, [&] { r.frame(); })) << "the open menu never came to rest";
  EXPECT_TRUE(r.area("##mark_context_menu"));
}

// A primary click more than 2 points from the menu closes it; within 2 points it keeps it, with its
// mark selected (the page's own click on empty paper does not drop them first). The mark stays.
TEST(ContextMenu, AClickBeyondTwoPointsClosesItAndWithinKeepsIt) {
  struct Case {
    const char* what;
    float dx, dy;  // from the menu's right or bottom edge
    bool keeps;
  };
  const Case cases[] = {
      {"1.5 right of it", 1.5f, 0, true}, {"1.9 below it", 0, 1.9f, true},    {"2.5 right of it", 2.5f, 0, false},
      {"2.5 below it", 0, 2.5f, false},   {"3 right of it", 3.0f, 0, false}, {"40 right of it", 40.0f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarkRig r;
    r.click(ImVec2(r.on_mark().x + 4, r.on_mark().y + 4), 1);
    r.frames(2);
    auto m = r.area_rect("##mark_context_menu");
    ASSERT_TRUE(m);
    const ImVec2 p = c.dx > 0 ? ImVec2(m->Max.x + c.dx, m->GetCenter().y) : ImVec2(m->GetCenter().x, m->Max.y + c.dy);
    r.click(p);
    r.frame();
    EXPECT_EQ(bool(r.app().tools.page.context_target), c.keeps);
    EXPECT_EQ(bool(r.area("##mark_context_menu")), c.keeps);
    if (c.keeps) EXPECT_EQ(r.app().selection, SelectedItem(SelectedKind::Text, "t1"));
    EXPECT_TRUE(r.stored<TextData>("texts_map", "t1"));
  }
}

// A record whose id field differs from its key is selected, and deleted, by its key.
TEST(HitTest, AMarkIsNamedByItsMapKey) {
  Rig r;
  TextData t{"not-the-key", "ana", 0, {0.3f, 0.3f}, "mark", {0, 0, 0, 255}, 16};
  {
    auto map = r.app().doc().get_or_insert_map("texts_map");
    auto txn = client::app::open_write(r.app().doc());
    txn.insert(map, "k1", shared::encode(t));
    txn.commit();
  }
  r.app().current_tool = r.app().last_noted_tool = ToolType::Mover;
  r.frame();
  r.click(ImVec2(r.at(0, 0.3f, 0.3f).x + 4, r.at(0, 0.3f, 0.3f).y + 4));
  ASSERT_TRUE(r.app().selection);
  EXPECT_EQ(r.app().selection->id, "k1");
  r.key(Key::Delete);
  EXPECT_FALSE(r.stored<TextData>("texts_map", "k1"));
}

TEST(CommentJump, APageBeyondTheDocumentEndsTheJump) {
  Rig r;  // two pages
  client::app::jump_to_comment(r.app(), 7, {0.5f, 0.5f});
  r.frames(3);
  EXPECT_FALSE(r.app().board.pending_page_scroll);
  EXPECT_FALSE(r.app().status.comments.pending_comment_jump);
  EXPECT_LT(r.app().board.current_page, 2u);
}

// The popup's text area is as high as its text: readable without a time, and with the buttons
// on screen with one.
TEST(CommentPopup, TheBodyFitsItsText) {
  for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "own, with a time" : "another's, without a time");
    Rig r(2, 800, 1000);
    r.h.set_display(1280, 800);
    CommentData c{"c1", own ? "ana" : "bo", 0, {0.3f, 0.2f}, "A short note", {0, 0, 0, 255}, std::nullopt};
    if (own) c.timestamp = 1'700'000'000'000ULL;
    r.app().sidecar().comments[c.id] = c;
    client::app::write_record(r.app(), "comments_map", c);
    r.app().tools.page.open_comment_id = "c1";
    r.frames(4);
    ImGuiWindow* body = r.area("/body_");
    ASSERT_TRUE(body);
    EXPECT_GE(body->Size.y, 13.0f);
    EXPECT_LT(body->Size.y, 60.0f);
    auto popup = r.area_rect("###comment_popup_");
    ASSERT_TRUE(popup);
    EXPECT_LE(popup->Max.y, 800.0f);  // "Edit" and "Delete" at its foot are on screen
  }
}

// A link in a comment card takes its own click: the panel stays open and nothing jumps.
TEST(CommentCard, ALinkTakesItsClick) {
  Rig r;
  std::vector<std::string> opened;
  platform::desktop::set_url_opener([&](const std::string& u) {
    opened.push_back(u);
    return std::optional<std::string>();
  });
  CommentData c{"c1", "bo", 1, {0.3f, 0.2f}, "see [linkword](https://example.org/x) here", {0, 0, 0, 255}, 5};
  r.app().sidecar().comments[c.id] = c;
  client::app::write_record(r.app(), "comments_map", c);
  r.app().status.comments.show_comments_panel = true;
  r.frames(3);
  const ImVec2 link = centre_of_text(r, "linkword");
  ASSERT_GE(link.x, 0.0f);
  r.click(link);
  r.frame();
  EXPECT_TRUE(r.app().status.comments.show_comments_panel);
  EXPECT_FALSE(r.app().board.pending_page_scroll);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/x"});
  platform::desktop::set_url_opener({});
  // Elsewhere on the card's text the click still jumps.
  const ImVec2 word = centre_of_text(r, "here");
  ASSERT_GE(word.x, 0.0f);
  r.click(word);
  r.frame();
  EXPECT_FALSE(r.app().status.comments.show_comments_panel);
}

// A dragged slur bends by its length in page points, whatever the zoom: 240 points give 52.8.
TEST(Slur, TheBendIsInPagePoints) {
  Rig r(1, 800, 1000);
  r.app().zoom = 2.0f;
  r.app().current_tool = r.app().last_noted_tool = ToolType::Ligado;
  r.frames(3);
  const float scale = r.page(0).GetWidth() / 800.0f;
  ASSERT_NEAR(scale, 2.0f, 0.01f);
  const ImVec2 from = r.at(0, 0.1f, 0.3f);
  r.move(from);
  r.h.button(0, true);
  r.frame();
  for (int i = 1; i <= 8; ++i) r.move(ImVec2(from.x + 240 * scale * float(i) / 8, from.y));
  r.h.button(0, false);
  r.frames(2);
  ASSERT_EQ(r.app().sidecar().ligados.size(), 1u);
  const auto& l = r.app().sidecar().ligados.begin()->second;
  EXPECT_NEAR(std::abs(l.bow) * 1000.0f, 52.8f, 0.5f);
}

// The magic pen's delegated slur bends as the slur tool's own: 240 page points at zoom 2 give 52.8.
TEST(Slur, TheMagicPensSlurBendsInPagePointsToo) {
  Rig r(1, 800, 1000);
  r.app().zoom = 2.0f;
  r.app().current_tool = r.app().last_noted_tool = ToolType::MagicPen;
  r.app().tools.switches.show_guitar_toolbar = true;  // the slur is offered with its row
  // Four tools: slot 0 up, 1 right, 2 down, 3 left.
  client::app::set_magic_pen_tools(r.app(), {ToolType::Eraser, ToolType::Text, ToolType::VemuStamp, ToolType::Ligado});
  r.frames(3);
  const float scale = r.page(0).GetWidth() / 800.0f;
  ASSERT_NEAR(scale, 2.0f, 0.01f);
  const ImVec2 from = r.at(0, 0.3f, 0.1f);
  r.move(from);
  r.h.button(0, true);
  for (int i = 0; i < 35; ++i) r.frame(10ms);  // the dwell opens the dial
  ASSERT_FALSE(r.app().strings.magic_pen.idle());
  for (int i = 1; i <= 4; ++i) r.move(ImVec2(from.x - 12.0f * float(i), from.y));  // towards the slur
  r.h.button(0, false);
  r.frames(2);
  ASSERT_EQ(r.app().current_tool, ToolType::Ligado);
  r.click(ImVec2(from.x + 240 * scale, from.y));
  r.frames(2);
  ASSERT_EQ(r.app().sidecar().ligados.size(), 1u);
  const auto& l = r.app().sidecar().ligados.begin()->second;
  EXPECT_NEAR(l.end.x - l.start.x, 0.3f, 0.01f);
  EXPECT_NEAR(std::abs(l.bow) * 1000.0f, 52.8f, 0.5f);
}

// The magic pen's dial opens when the press has been held 0.30 s on the clock, not when thirty
// 10 ms frame steps add up in floats.
TEST(MagicPen, TheDwellIsTimedFromThePressInstant) {
  Rig r;
  r.app().current_tool = r.app().last_noted_tool = ToolType::MagicPen;
  r.frame();
  r.move(r.at(0, 0.4f, 0.4f));
  r.h.button(0, true);
  r.frame(10ms);
  for (int i = 0; i < 29; ++i) r.frame(10ms);
  EXPECT_TRUE(r.app().strings.magic_pen.idle());
  r.frame(10ms);  // 0.30 s after the press
  EXPECT_FALSE(r.app().strings.magic_pen.idle());
  r.h.button(0, false);
  r.frame();
}

// The text box shows what is typed and a caret after it, above the editor's own fill.
TEST(TextEditorCaret, TypedTextAndCaretShow) {
  Rig r;
  r.app().current_tool = r.app().last_noted_tool = ToolType::Text;
  r.m().text_style = {{200, 40, 30, 255}, 18.0f};
  r.m().text_place = client::app::PagePlace{0, {0.25f, 0.5f}};
  r.frames(3);
  r.h.type("hello");
  r.frames(2);
  const uint32_t ink = client::theme::Color{200, 40, 30, 255}.packed();
  const client::theme::RecordedShape* run = nullptr;
  for (const auto* t : r.h.texts("hello"))
    if (t->text == "hello") run = t;
  ASSERT_TRUE(run);
  EXPECT_EQ(r.h.color_at(ImVec2(run->rect.max.x + 0.5f, run->rect.center().y)), ink);  // the caret
  bool glyph_on_top = false;
  for (float x = run->rect.min.x + 1; x < run->rect.max.x; x += 1)
    glyph_on_top = glyph_on_top || r.h.color_at(ImVec2(x, run->rect.center().y)) == ink;
  EXPECT_TRUE(glyph_on_top);
}

// A click at the start of the second painted row of a wrapped comment puts the cursor there.
TEST(TextEditorCaret, AClickLandsWhereTheRowsArePainted) {
  Rig r;
  r.app().current_tool = r.app().last_noted_tool = ToolType::Comment;
  r.m().comment_place = client::app::PagePlace{0, {0.2f, 0.2f}};
  r.frames(3);
  const std::string typed = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron";
  r.h.type(typed);
  r.frames(2);
  auto a = r.area_rect("comment_input_area");
  ASSERT_TRUE(a);
  std::vector<const client::theme::RecordedShape*> rows;
  for (const auto& sh : r.h.shapes())
    if (sh.kind == client::theme::RecordedShape::Kind::Text && a->Contains(sh.rect.center()) &&
        typed.find(sh.text) != std::string::npos && sh.text.size() > 3)
      rows.push_back(&sh);
  for (const auto& sh : r.h.shapes())
  ASSERT_GE(rows.size(), 2u);
  const std::string second = rows[1]->text;
  r.click(ImVec2(rows[1]->rect.min.x + 1, rows[1]->rect.center().y));
  r.h.type("X");
  r.frames(2);
  EXPECT_NE(r.app().tools.page.comment_buffer.find("X" + second), std::string::npos) << r.app().tools.page.comment_buffer;
}

// Right-to-left text in the text box: the caret stands where its logical place is painted, and a
// click maps back through the reversed (and, in Arabic, joined) rows: the nearer side of the
// painted character, read in its own direction.
TEST(TextEditorCaret, RightToLeftCaretAndClicksFollowThePaintedRows) {
  const client::theme::Color ink{200, 40, 30, 255};
  const float size = 18.0f;
  const std::string hebrew = "\u05D0\u05D1\u05D2\u05D3";  // alef bet gimel dalet
  const std::string arabic = "\u0633\u0644\u0627\u0645";  // seen lam alef meem: lam-alef joins
  const struct {
    const char* what;
    std::string word;
    size_t cell;     // the painted character clicked, counted from the left
    float fraction;  // where in it, from its left edge
    std::string after;
  } cases[] = {
      {"Hebrew, the leftmost letter's left half: after the last", hebrew, 0, 0.2f, hebrew + "X"},
      {"Hebrew, the rightmost letter's right half: before the first", hebrew, 3, 0.8f, "X" + hebrew},
      {"Hebrew, gimel's right half: before gimel", hebrew, 1, 0.8f, "\u05D0\u05D1X\u05D2\u05D3"},
      {"Arabic, the lam-alef's right half: before lam", arabic, 1, 0.8f, "\u0633X\u0644\u0627\u0645"},
      {"Arabic, the lam-alef's left half: after alef", arabic, 1, 0.2f, "\u0633\u0644\u0627X\u0645"},
      {"Latin then Hebrew, b's right half: after b", "ab \u05D0\u05D1", 1, 0.8f, "abX \u05D0\u05D1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.app().current_tool = r.app().last_noted_tool = ToolType::Text;
    r.m().text_style = {{ink.r, ink.g, ink.b, ink.a}, size};
    r.m().text_place = client::app::PagePlace{0, {0.25f, 0.5f}};
    r.frames(3);
    r.h.type(c.word);
    r.frames(2);
    // The painted run and its characters' left edges.
    const std::string shown = *client::bidi::bidi_reshape(c.word);
    const client::theme::RecordedShape* run = nullptr;
    for (const auto* t : r.h.texts(shown))
      if (t->text == shown) run = t;
    ASSERT_TRUE(run);
    std::vector<float> edges{run->rect.min.x};
    for (size_t i = 0; i < shown.size();) {
      size_t j = i + 1;
      while (j < shown.size() && (static_cast<unsigned char>(shown[j]) & 0xC0) == 0x80) ++j;
      edges.push_back(run->rect.min.x +
                      client::theme::text_size(platform::gui::Family::Proportional, size, shown.substr(0, j)).x);
      i = j;
    }
    ASSERT_GT(edges.size(), c.cell + 1);
    // Typed to the end of a right-to-left word, the caret stands at the word's left.
    if (c.word == hebrew) {
      std::optional<float> caret;
      for (const auto& sh : r.h.shapes())
        if (sh.kind == client::theme::RecordedShape::Kind::RectFill && sh.fill == ink &&
            std::abs(sh.rect.max.x - sh.rect.min.x - 1.0f) < 0.01f)
          caret = sh.rect.min.x;
      ASSERT_TRUE(caret);
      EXPECT_NEAR(*caret, run->rect.min.x, 1.0f);
    }
    const float x = edges[c.cell] + (edges[c.cell + 1] - edges[c.cell]) * c.fraction;
    r.click(ImVec2(x, run->rect.center().y));
    r.h.type("X");
    r.frames(2);
    EXPECT_EQ(r.m().text_buffer, c.after);
  }
}

// Ctrl+A over a joined Arabic word: the selection covers the painted run, inside the box.
TEST(TextEditorCaret, TheSelectionCoversTheShapedRun) {
  Rig r;
  r.app().current_tool = r.app().last_noted_tool = ToolType::Text;
  r.m().text_place = client::app::PagePlace{0, {0.25f, 0.5f}};
  r.frames(3);
  const std::string word = "\u0633\u0644\u0627\u0645";
  r.h.type(word);
  r.frames(2);
  r.key(Key::A, {.ctrl = true});
  r.frames(2);
  const std::string shown = *client::bidi::bidi_reshape(word);
  const client::theme::RecordedShape* run = nullptr;
  for (const auto* t : r.h.texts(shown))
    if (t->text == shown) run = t;
  ASSERT_TRUE(run);
  const auto selection = client::ui::bidi::TextEditStyle{}.selection;
  float lo = 1e9f, hi = -1e9f;
  for (const auto& sh : r.h.shapes())
    if (sh.kind == client::theme::RecordedShape::Kind::RectFill && sh.fill == selection)
      lo = std::min(lo, sh.rect.min.x), hi = std::max(hi, sh.rect.max.x);
  EXPECT_NEAR(lo, run->rect.min.x, 1.0f);
  EXPECT_NEAR(hi, run->rect.max.x, 1.0f);
  const auto box = r.area_rect("text_input_area");
  ASSERT_TRUE(box);
  EXPECT_LE(hi, box->Max.x);
}

}  // namespace
}  // namespace overlays_test
