// The add-pages dialog: its size on three windows, the tiles, the page field and status line, the
// notes, the buttons and Escape.
#include "tests/page_dialogs/rig.h"

#include "client/pdf_merge/insertion.h"
#include "client/ui/export/page_dialogs.h"
#include "shared/pdf/page_selection.h"

namespace {

using namespace dialogs_test;
namespace pm = client::pdf_merge;
using platform::gui::Key;
using Kind = RecordedShape::Kind;

constexpr Color kAccent{212, 175, 55, 255};
constexpr Color kGold{200, 170, 120, 255};
constexpr Color kMuted{150, 142, 132, 255};
constexpr Color kError{226, 110, 90, 255};
constexpr Color kDim{0, 0, 0, 160};

struct MergeRig : Rig {
  using Rig::Rig;
  // An open dialog over a source of `pages` Letter pages whose previews have arrived.
  void open(size_t pages) {
    a->document.add_pages_open = true;
    a->insertion.merge_source_path = std::filesystem::path("/scores/Étude.pdf");
    a->insertion.merge_source_bytes = std::vector<uint8_t>{'%', 'P', 'D', 'F'};
    a->insertion.merge_pages_text = "all";
    a->document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'%', 'P', 'D', 'F'});
    auto& s = a->document.pages;
    s.merge_page_count = pages;
    s.merge_page_sizes.assign(pages, {612, 792});
    s.merge_previews.clear();
    for (size_t i = 0; i < pages; ++i) s.merge_previews.push_back(100 + i);
    body = [this] { client::ui::render_merge_modal(*a, env); };
    frame();
  }
  std::vector<const RecordedShape*> shapes(Kind k, std::optional<Color> c = {}) const {
    std::vector<const RecordedShape*> out;
    for (const auto& s : h.shapes())
      if (s.kind == k && (!c || s.color == *c || (k == Kind::RectFill && s.fill == *c))) out.push_back(&s);
    return out;
  }
  size_t rings() const {
    size_t n = 0;
    for (auto* s : shapes(Kind::RectStroke, kAccent)) n += s->width == 2;
    return n;
  }
  size_t dims() const { return shapes(Kind::RectFill, kDim).size() - 1; }  // the shield is one
  // Clicks into the page field (below its "PAGES" heading) and replaces its text.
  void retype(std::string_view text) {
    const auto* heading = this->text("PAGES");
    ASSERT_TRUE(heading);
    click(ImVec2(heading->rect.min.x + 40, heading->rect.max.y + 6 + 13));
    for (size_t i = 0, n = a->insertion.merge_pages_text.size(); i < n; ++i) {
      key(Key::End);
      key(Key::Backspace);
    }
    ASSERT_EQ(a->insertion.merge_pages_text, "");
    h.type(text);
    frame();
    frame();  // the tiles drawn before the field follow from the next frame
  }
};

TEST(MergeModal, SizeOnThreeWindows) {
  struct Case {
    float w, h;
    ImVec2 dialog;
    float list;
  } cases[] = {{800, 600, {680, 470}, 220}, {1920, 1080, {880, 660}, 320}, {400, 300, {360, 300}, 80}};
  for (const auto& c : cases) {
    MergeRig r(c.w, c.h);
    r.open(2);
    ImGuiWindow* w = r.window("Add Pages###merge_modal");
    ASSERT_TRUE(w) << c.w;
    EXPECT_FLOAT_EQ(w->Size.x, c.dialog.x) << c.w;
    EXPECT_FLOAT_EQ(w->Size.y, c.dialog.y) << c.w;
    // Centred on the window.
    EXPECT_NEAR(w->Pos.x + w->Size.x / 2, c.w / 2, 1) << c.w;
    // The strip is the list height; a tile's page fits the preview box.
    ImGuiWindow* strip = nullptr;
    for (ImGuiWindow* child : w->DC.ChildWindows) strip = child;
    ASSERT_TRUE(strip) << c.w;
    EXPECT_FLOAT_EQ(strip->Size.y, c.list) << c.w;
    const auto images = r.shapes(Kind::Image);
    ASSERT_EQ(images.size(), 2u) << c.w;
    const float box_w = (c.list - 34) * 0.77f, box_h = c.list - 34;
    EXPECT_NEAR(images[0]->rect.width(), std::min(box_w, box_h * 612 / 792), 0.01) << c.w;
    EXPECT_LE(images[0]->rect.height(), box_h + 0.01) << c.w;
    EXPECT_NEAR(images[1]->rect.min.x - images[0]->rect.min.x, box_w + 10, 0.01) << c.w;
  }
}

TEST(MergeModal, TilesStatusAndButtonFollowThePageList) {
  MergeRig r;
  // Before the sizes arrive: nothing to take.
  r.open(0);
  const auto* status = r.text("0 of 0 pages selected");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->color, kGold);
  ASSERT_TRUE(r.text("Étude.pdf"));
  EXPECT_FALSE(r.text("· 0 pages"));
  const auto* add = r.h.texts("Add Pages")[1];  // the button (the title is first)
  EXPECT_EQ(add->color, kMuted);
  r.click(add->rect.center());
  EXPECT_TRUE(r.a->document.add_pages_open);
  EXPECT_FALSE(r.a->document.pages.merge_error);

  r.open(3);
  ASSERT_TRUE(r.text("· 3 pages"));
  ASSERT_TRUE(r.text("3 of 3 pages selected"));
  EXPECT_EQ(r.rings(), 3u);
  EXPECT_EQ(r.dims(), 0u);
  EXPECT_EQ(r.text("Page 3")->color, kGold);

  r.retype("3-1");
  const std::string message = shared::pdf::parse_page_selection("3-1", 3).error().message();
  ASSERT_TRUE(r.text(message));
  EXPECT_EQ(r.text(message)->color, kError);
  EXPECT_EQ(r.rings(), 0u);
  EXPECT_EQ(r.dims(), 3u);
  EXPECT_EQ(r.text("Page 1")->color, kMuted);
  EXPECT_EQ(r.h.texts("Add Pages")[1]->color, kMuted);

  r.retype("2,2");
  ASSERT_TRUE(r.text("2 of 3 pages selected"));
  EXPECT_EQ(r.rings(), 1u);
  EXPECT_EQ(r.dims(), 2u);
  EXPECT_EQ(r.text("Page 2")->color, kGold);
  // Enabled now; the source is no PDF, so the splice fails onto the error line and the dialog stays.
  add = r.h.texts("Add Pages")[1];
  EXPECT_NE(add->color, kMuted);
  r.click(add->rect.center());
  client::pdf_merge::wait_for_splice(*r.a);
  EXPECT_TRUE(r.a->document.add_pages_open);
  ASSERT_TRUE(r.a->document.pages.merge_error);
  r.frame();
  EXPECT_TRUE(r.text(*r.a->document.pages.merge_error));
}

TEST(MergeModal, NotesUnderTheControls) {
  const std::string markups = "Existing markups move down with their pages.";
  const std::string room = "Everyone in the room will see the new pages.";
  struct Case {
    bool append, in_room;
  } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
  for (const auto& c : cases) {
    MergeRig r;
    r.a->insertion.merge_append = c.append;
    if (c.in_room) r.a->mode.value = app::AppMode::Room{"AB12", std::nullopt};
    r.open(1);
    EXPECT_EQ(r.text(markups) != nullptr, !c.append) << c.append << c.in_room;
    EXPECT_EQ(r.text(room) != nullptr, c.in_room) << c.append << c.in_room;
    EXPECT_EQ(r.text(c.append ? "Add to bottom" : "Add to top")->color, kGold);
  }
}

// The strip tells the previews' window where it stands: its scroll and visible width, the tile's
// width and the space after it, and the way it last moved.
TEST(MergeModal, StripTellsThePreviewsWhereItStands) {
  MergeRig r(800, 600);
  r.open(40);
  ImGuiWindow* strip = nullptr;
  for (ImGuiWindow* child : r.window("Add Pages###merge_modal")->DC.ChildWindows) strip = child;
  ASSERT_TRUE(strip);
  const auto& v = r.a->document.pages.merge_view;
  ASSERT_TRUE(v);
  EXPECT_FLOAT_EQ(v->top, 0);
  EXPECT_FLOAT_EQ(v->height, strip->Size.x);
  EXPECT_FLOAT_EQ(v->zoom, (220 - 34) * 0.77f);
  EXPECT_FLOAT_EQ(v->gap, 10);
  EXPECT_EQ(v->direction, 1);
  // Shift and the wheel over the strip scroll it along, and back.
  const ImVec2 over((strip->Pos.x + strip->Size.x / 2), strip->Pos.y + strip->Size.y / 2);
  r.h.pointer(over.x, over.y);
  r.frame();
  float last = 0;
  for (const int way : {1, -1}) {
    for (int i = 0; i < 3; ++i) {
      r.h.scroll(-way * platform::gui::kPointsPerNotch, {.shift = true});
      r.frame();
    }
    r.frame();  // the scroll drawn is the one told
    ASSERT_TRUE(v);
    EXPECT_EQ(way > 0 ? v->top > last : v->top < last, true) << way;
    EXPECT_FLOAT_EQ(v->top, strip->Scroll.x) << way;
    EXPECT_EQ(v->direction, way);
    last = v->top;
  }
}

// On the opening 800 x 600 window the dialog's rows are taller than its 470 points: the dialog
// scrolls, so its buttons can be reached.
TEST(MergeModal, ButtonsCanBeReachedOnTheOpeningWindow) {
  MergeRig r(800, 600);
  r.open(2);
  ImGuiWindow* w = r.window("Add Pages###merge_modal");
  ASSERT_TRUE(w);
  const float bottom = w->Pos.y + w->Size.y;
  r.h.pointer(w->Pos.x + 40, bottom - 40);
  r.frame();
  for (int i = 0; i < 6; ++i) {
    r.h.scroll(-platform::gui::kPointsPerNotch);
    r.frame();
  }
  r.frame();
  const auto* cancel = r.text("Cancel");
  ASSERT_TRUE(cancel);
  EXPECT_LE(cancel->rect.max.y, bottom);
  EXPECT_FLOAT_EQ(w->Size.y, 470);
  r.click(cancel->rect.center());
  EXPECT_FALSE(r.a->document.add_pages_open);
}

TEST(MergeModal, RadiosCancelAndEscape) {
  MergeRig r;
  r.open(2);
  r.click(r.text("Add to top")->rect.center());
  EXPECT_FALSE(r.a->insertion.merge_append);
  r.click(r.text("Cancel")->rect.center());
  EXPECT_FALSE(r.a->document.add_pages_open);
  EXPECT_EQ(r.sink.released, (std::set<client::pdf::TextureId>{100, 101}));

  // Escape abandons the preview stream too; the front-or-back choice stays.
  r.open(2);
  auto [tx, rx] = shared::channel<client::pdf::PdfLoadMessage>();
  r.a->document.pages.merge_preview_rx = client::pdf::StreamSlot{std::move(rx), nullptr};
  r.key(Key::Escape);
  EXPECT_FALSE(r.a->document.add_pages_open);
  EXPECT_FALSE(r.a->document.pages.merge_preview_rx);
  EXPECT_TRUE(r.a->document.pages.merge_previews.empty());
  EXPECT_FALSE(r.a->insertion.merge_source_bytes);
  EXPECT_FALSE(r.a->insertion.merge_append);
  EXPECT_FALSE(tx.send(client::pdf::PdfLoadMessage{}));  // nobody listens any more
  // Closed: nothing is drawn, not even the shield.
  r.frame();
  EXPECT_TRUE(r.h.shapes().empty());
}

}  // namespace
