/*
 * Checks what the page painter draws by writing marks into a rig, painting a headless frame and
 * reading back what it drew. Shapes are looked up by colour, text or place, so many marks get a
 * colour of their own. Order, filters, geometry, dial highlights, glyphs and fading flashes are
 * checked against fixed expectations, while the two cache tests compare a frame from the kept
 * cache with one from an empty cache after random edits. The results belong to the last frame, so
 * they are read before the next paint.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "client/canvas/dials.h"
#include "client/canvas/painter.h"
#include "platform/gui/font_atlas.h"
#include "tests/paint/marks.h"
#include "tests/paint/paint_rig.h"

namespace paint_test {
namespace {

using client::theme::Color;
namespace m = shared::model;

// A disc or pin body shows its colour in `fill`, an outline in `color`, so either one counts.
bool has_color(const RecordedShape& s, Color c) { return s.color == c || s.fill == c; }
Color tc(m::Color c) { return Color{c.r, c.g, c.b, c.a}; }

// First shape index showing the colour, or -1.
int first_index(const std::vector<RecordedShape>& shapes, Color c) {
  // The list is in painting order: a shape with a smaller index lies underneath one with a larger
  // index.
  for (size_t i = 0; i < shapes.size(); ++i)
    if (has_color(shapes[i], c)) return int(i);
  return -1;
}
int count_texts(const std::vector<RecordedShape>& shapes, std::string_view t) {
  int n = 0;
  for (const auto& s : shapes) n += s.kind == Kind::Text && s.text == t;
  return n;
}

constexpr Color kCommentBody{248, 192, 40, 255};
// The disc of a pin that is not selected; a selected pin gets a lighter red.
constexpr Color kAudioDisc{225, 42, 58, 255};
// Painting order of the kinds, as root-map indices.
constexpr size_t kPaintOrder[] = {0, 1, 2, 10, 8, 13, 15, 19, 16, 21, 17, 5, 6, 7, 9, 12, 14, 18, 20, 11, 3, 4};

// Collects the first shape index of each mark in the expected order and requires the indices to
// rise strictly. Because marks are found by colour, no two entries may share one.
TEST(PaintOrder, OneMarkOfEachKindInTableOrderHighlighterFirst) {
  Rig r;
  write_all(*r.app, 0, "k", "me");
  // Two translucent wide strokes, one stored and one still being drawn, expected underneath all
  // the other marks. Their alpha of 120 keeps them distinct from the kind colours, which are
  // opaque.
  const Color thick{1, 2, 3, 120}, live{4, 5, 6, 120};
  r.app->write_one_step(m::StrokeData{"hl", "me", 0, {pp(0.5f, 0.9f), pp(0.7f, 0.9f)}, {1, 2, 3, 120}, 8});
  r.app->live.current_stroke = m::StrokeData{"live", "me", 0, {pp(0.5f, 0.95f), pp(0.8f, 0.95f)}, {4, 5, 6, 120}, 12};
  r.paint();
  const auto& sh = r.shapes();
  std::vector<int> seen = {first_index(sh, thick), first_index(sh, live), first_index(sh, tc(kind_color(10)))};
  for (size_t k : kPaintOrder) {
    // Kind 10 already stands third in `seen`, right after the two wide strokes; a second entry
    // with the same index would fail the strict comparison.
    if (k == 10) continue;
    const Color c = k == 3 ? kCommentBody : k == 4 ? kAudioDisc : tc(kind_color(k));
    seen.push_back(first_index(sh, c));
  }
  // A missing mark gives -1, which as the first entry would pass the order check below, so
  // presence is checked separately.
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_GE(seen[i], 0) << "entry " << i << " not painted";
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << "entry " << i;
}

// Each case paints marks by "me", by another author and by an empty author, and counts which texts
// appear.
TEST(PaintFilters, MineOnlyVoiceLayersAndPreviews) {
  const struct {
    std::string user;
    bool mine_only;
    // In the last row the user has no name: the filter then keeps the mark with the empty author
    // and hides the two named ones, so an empty name does not turn the filter off.
    int want_me, want_other, want_empty;
  } cases[] = {{"me", false, 1, 1, 1}, {"me", true, 1, 0, 0}, {"", true, 0, 0, 1}};
  for (const auto& c : cases) {
    Rig r(c.user);
    r.app->write_one_step(m::TextData{"a", "me", 0, pp(0.1f, 0.1f), "by-me", {0, 0, 0, 255}, 14});
    r.app->write_one_step(m::TextData{"b", "other", 0, pp(0.1f, 0.2f), "by-other", {0, 0, 0, 255}, 14});
    r.app->write_one_step(m::TextData{"c", "", 0, pp(0.1f, 0.3f), "by-nobody", {0, 0, 0, 255}, 14});
    r.app->write_one_step(m::AudioData{"au", "other", 0, pp(0.5f, 0.5f), {}});
    r.app->view.mine_only = c.mine_only;
    // A barre being placed is a preview: never filtered.
    r.app->strings.barre_dial.drag_start = client::barre_label::DialPoint{0, pp(0.2f, 0.8f)};
    r.app->strings.barre_dial.drag_point = client::barre_label::DialPoint{0, pp(0.4f, 0.8f)};
    r.paint();
    EXPECT_EQ(count_texts(r.shapes(), "by-me"), c.want_me) << c.user << c.mine_only;
    EXPECT_EQ(count_texts(r.shapes(), "by-other"), c.want_other);
    EXPECT_EQ(count_texts(r.shapes(), "by-nobody"), c.want_empty);
    // The pin was written by "other", so it must come and go with that author's text.
    EXPECT_EQ(first_index(r.shapes(), kAudioDisc) >= 0, c.want_other == 1);
    // The preview is found by its opaque red, which none of the written marks here uses.
    EXPECT_GE(first_index(r.shapes(), Color{255, 0, 0, 255}), 0) << "barre preview";
  }
  // Voice layers: voice 3 hidden while the filter shows voice 1; all shown with it off.
  Rig r;
  r.app->write_one_step(m::VoiceHighlightData{"v1", "me", 0, {pp(0.1f, 0.1f), pp(0.2f, 0.1f)}, 1, 8, {9, 9, 9, 100}});
  r.app->write_one_step(m::VoiceHighlightData{"v3", "me", 0, {pp(0.1f, 0.3f), pp(0.2f, 0.3f)}, 3, 8, {8, 8, 8, 100}});
  r.app->view.voice_layer_filter = true;
  r.app->view.voice_layer = 1;
  r.paint();
  EXPECT_GE(first_index(r.shapes(), {9, 9, 9, 100}), 0);
  EXPECT_EQ(first_index(r.shapes(), {8, 8, 8, 100}), -1);
  // Nothing is written again: switching the filter off must by itself bring voice 3 back.
  r.app->view.voice_layer_filter = false;
  r.paint();
  EXPECT_GE(first_index(r.shapes(), {8, 8, 8, 100}), 0);
}

// The pointers refer to elements of `sh`, so they must be used before the next paint changes that
// list.
std::vector<const RecordedShape*> of_color(const std::vector<RecordedShape>& sh, Color c) {
  std::vector<const RecordedShape*> out;
  for (const auto& s : sh)
    if (has_color(s, c)) out.push_back(&s);
  return out;
}

// Compares painted coordinates with values worked out by hand on a page of 600 by 800 placed at
// the origin, where a page fraction times 600 or 800 is the screen position.
TEST(PaintGeometry, BarreDashesLigadoRulerAndNotches) {
  Rig r;
  r.page.rect = {ImVec2(0, 0), ImVec2(600, 800)};  // scale 1: page points are screen points
  // A barre of 20 points: dashes [0,5] [8,13] [16,20]; the label right-aligned 5 left of the start.
  r.app->write_one_step(m::BarreData{"b", "me", 0, pp(0.5f, 0.5f), pp(0.5f + 20.0f / 600, 0.5f), "C.II", {1, 1, 1, 255}, 2});
  // A barre of zero length paints only its label.
  r.app->write_one_step(m::BarreData{"z", "me", 0, pp(0.2f, 0.2f), pp(0.2f, 0.2f), "Z", {2, 2, 2, 255}, 2});
  r.paint();
  auto dashes = of_color(r.shapes(), {1, 1, 1, 255});
  ASSERT_EQ(dashes.size(), 4u);  // three dashes and the label
  // The start is 0.5 * 600 = 300 and the end 320. A dash of 5 and a gap of 3 repeat every 8, so
  // the third dash starts at 316 and is cut to 4 by the end of the barre.
  const float want[3][2] = {{300, 305}, {308, 313}, {316, 320}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(dashes[i]->points[0].x, want[i][0], 1e-3);
    EXPECT_NEAR(dashes[i]->points[1].x, want[i][1], 1e-3);
  }
  // The label is recorded after the dashes, so it is the fourth entry; its right edge is 300 - 5 =
  // 295.
  EXPECT_EQ(dashes[3]->kind, Kind::Text);
  EXPECT_NEAR(dashes[3]->rect.max.x, 295, 0.01);
  auto zero = of_color(r.shapes(), {2, 2, 2, 255});
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(zero[0]->kind, Kind::Text);

  // Selected ligado with bow 0: rings at start, end and apex (the midpoint).
  Rig l;
  l.page.rect = {ImVec2(0, 0), ImVec2(600, 800)};
  l.app->write_one_step(m::LigadoData{"l", "me", 0, pp(0.1f, 0.5f), pp(0.3f, 0.5f), 0, "", {3, 3, 3, 255}, 2, 14});
  l.app->selection = shared::tools::SelectedItem(shared::tools::SelectedKind::Ligado, "l");
  // A ruler whose end lies below its start: both handles on the rail at the start's height.
  shared::metric_ruler::MetricRulerData ru;
  ru.id = "ru", ru.author = "me", ru.start = {0.1f, 0.8f}, ru.end = {0.4f, 0.9f}, ru.color = {4, 4, 4, 255};
  l.app->write_one_step(ru);
  l.paint();
  std::vector<ImVec2> rings;
  for (const auto& s : l.shapes())
    if (s.kind == Kind::Circle && s.color == Color{30, 144, 255, 255}) rings.push_back(s.center);
  // The ruler is on the page too but not selected, so all three rings are the ligado's. It runs
  // from 0.1 * 600 = 60 to 180, and its apex ring, recorded last, lies halfway at 120.
  ASSERT_EQ(rings.size(), 3u);
  EXPECT_NEAR(rings[2].x, 120, 1e-3);
  EXPECT_NEAR(rings[2].y, 400, 1e-3);
  // Selecting just the end still shows both handles, and replaces the ligado's selection, so its
  // rings are gone.
  l.app->selection = shared::tools::SelectedItem(shared::tools::SelectedKind::MetricRulerEnd, "ru");
  l.paint();
  rings.clear();
  for (const auto& s : l.shapes())
    if (s.kind == Kind::Circle && s.color == Color{30, 144, 255, 255}) rings.push_back(s.center);
  ASSERT_EQ(rings.size(), 2u);
  // Both handles lie at 0.8 * 800 = 640; the end's own height, 0.9 * 800 = 720, is not used. Its x
  // is: 0.4 * 600 = 240.
  EXPECT_NEAR(rings[0].y, 640, 1e-3);
  EXPECT_NEAR(rings[1].y, 640, 1e-3);
  EXPECT_NEAR(rings[1].x, 240, 1e-3);

  // A piano guide selected through a notch: both ends and every notch marker (radius 4).
  shared::piano::PianoGuideData g;
  g.id = "g", g.author = "me", g.start = {0.1f, 0.3f}, g.end = {0.3f, 0.3f}, g.notches = {0.25f, 0.5f};
  g.color = {5, 5, 5, 255}, g.width = 1.5f;
  l.app->write_one_step(g);
  // Only notch 1 is named by the selection, yet both notches are expected to show a marker.
  l.app->selection = shared::tools::SelectedItem::piano_guide_notch("g", 1);
  l.paint();
  int ends = 0, notches = 0;
  for (const auto& s : l.shapes())
    if (s.kind == Kind::Circle && s.color == Color{30, 144, 255, 255}) (s.radius == 6 ? ends : notches)++;
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(notches, 2);
}

// Pins and stamps are made of several shapes with fixed offsets and radii, so the test picks out
// the shapes of one mark and checks them in the order they were recorded.
TEST(PaintGeometry, StampsPinsAndFretboards) {
  Rig r;
  r.page.rect = {ImVec2(0, 0), ImVec2(600, 800)};
  r.app->write_one_step(m::StringStampData{"x", "me", 0, pp(0.2f, 0.2f), m::StringNumber::X, {6, 6, 6, 255}, 20});
  r.app->write_one_step(m::StringStampData{"3", "me", 0, pp(0.4f, 0.2f), m::StringNumber::S3, {7, 7, 7, 255}, 20});
  r.app->write_one_step(m::AudioData{"au", "me", 0, pp(0.5f, 0.5f), {}});
  r.app->write_one_step(m::CommentData{"cm", "me", 0, pp(0.5f, 0.7f), "t", {0, 0, 0, 255}, std::nullopt});
  r.app->selection = shared::tools::SelectedItem(shared::tools::SelectedKind::Audio, "au");
  r.paint();
  auto x = of_color(r.shapes(), {6, 6, 6, 255});
  ASSERT_EQ(x.size(), 1u);  // no circle
  // At stamp size 20 a bare X is lettered at 24, while a number inside its circle of radius 14 is
  // lettered at 19.
  EXPECT_FLOAT_EQ(x[0]->size, 24);
  auto three = of_color(r.shapes(), {7, 7, 7, 255});
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[0]->kind, Kind::Circle);
  EXPECT_FLOAT_EQ(three[0]->radius, 14);
  EXPECT_FLOAT_EQ(three[1]->size, 19);
  // The audio pin, shape by shape (selected: ring 18.5, lighter disc).
  std::vector<const RecordedShape*> pin;
  // The pin's centre is 0.5 * 600 = 300 by 0.5 * 800 = 400. Its layers are circles, so kind and
  // nearness select them.
  for (const auto& s : r.shapes())
    if (std::fabs(s.center.x - 300) < 20 && std::fabs(s.center.y - 400) < 20 && s.kind == Kind::Circle) pin.push_back(&s);
  ASSERT_EQ(pin.size(), 5u);
  EXPECT_FLOAT_EQ(pin[0]->center.y, 401.8f);
  EXPECT_FLOAT_EQ(pin[1]->radius, 18.5f);
  EXPECT_EQ(pin[1]->color, (Color{50, 150, 255, 255}));
  EXPECT_EQ(pin[2]->fill, (Color{240, 50, 65, 255}));
  EXPECT_FLOAT_EQ(pin[3]->radius, 12.5f);
  EXPECT_FLOAT_EQ(pin[4]->width, 1.3f);
  // The comment pin: shadow, body, tail, outline, tail outline (2), three lines; not selected.
  std::vector<const RecordedShape*> cm;
  // The comment sits at (300, 560). Its shapes are matched by rectangle or by first point, because
  // lines and outlines may be described by points; circles and texts are left out.
  for (const auto& s : r.shapes())
    if (s.kind != Kind::Circle && s.kind != Kind::Text &&
        ((s.rect.min.x > 270 && s.rect.max.x < 330 && s.rect.min.y > 540) ||
         (!s.points.empty() && s.points[0].y > 540 && s.points[0].y < 580)))
      cm.push_back(&s);
  ASSERT_EQ(cm.size(), 9u);
  EXPECT_EQ(cm[0]->kind, Kind::RectFill);
  // 0.7 * 800 = 560 is the pin's height; 11 up and 1.5 down again puts the shadow's top at 550.5.
  EXPECT_FLOAT_EQ(cm[0]->rect.min.y, 560 - 11 + 1.5f);
  EXPECT_EQ(cm[1]->fill, kCommentBody);
  EXPECT_EQ(cm[3]->color, (Color{175, 120, 18, 255}));
  EXPECT_EQ(cm[8]->color, (Color{105, 68, 12, 255}));

  // Fretboards: starting fret 1 has a thick top line and no numeral; 5 a thin one, "V", grid
  // shifted right by 0.34 s.
  for (uint8_t start : {uint8_t(1), uint8_t(5)}) {
    Rig f;
    f.page.rect = {ImVec2(0, 0), ImVec2(600, 800)};
    m::FretboardDiagramData d;
    // Size 100 turns the shift of 0.34 s into 34 points: the grid starts at 0.5 * 600 = 300 for
    // fret 1 and at 334 for fret 5.
    d.id = "f", d.author = "me", d.pos = {0.5f, 0.5f}, d.size = 100, d.starting_fret = start, d.color = {8, 8, 8, 255};
    d.dots = {{1, 0, 5}, {2, 4, 1}};  // the second lies below a 4-fret grid
    f.app->write_one_step(d);
    f.paint();
    auto sh = of_color(f.shapes(), {8, 8, 8, 255});
    const RecordedShape* top = nullptr;
    int dots = 0, numerals = 0;
    for (auto* s : sh) {
      // Takes the first horizontal segment, so the test depends on the top line being recorded
      // before the other fret lines.
      if (s->kind == Kind::Segment && s->points[0].y == s->points[1].y && !top) top = s;
      dots += s->kind == Kind::Circle;
      numerals += s->kind == Kind::Text && s->text == "V";
    }
    ASSERT_TRUE(top);
    EXPECT_FLOAT_EQ(top->width, start == 1 ? 7.0f : 2.0f);
    EXPECT_FLOAT_EQ(top->points[0].x, 300 + (start == 1 ? 0 : 34));
    // Two dots were written; the one in row 4 falls outside rows 0 to 3 and must not be painted.
    EXPECT_EQ(dots, 1);
    EXPECT_EQ(numerals, start == 5 ? 1 : 0);
    EXPECT_EQ(count_texts(f.shapes(), "T"), 1);
  }
}

// Calls the canvas functions directly from the `extra` callback, without any mark on the page.
TEST(PaintGeometry, DashWidthsAndEmptyTexts) {
  Rig r;
  shared::tools::GuideLayout thin, wide;
  thin.polylines.push_back({{{0, 0}, {100, 0}}, 0.4f, true});
  wide.polylines.push_back({{{0, 0}, {100, 0}}, 2.0f, true});
  client::theme::Rect empty_box{}, space_box{};
  r.paint([&](client::theme::Painter& p) {
    client::canvas::paint_guide_layout(p, thin, {11, 0, 0, 255}, ImVec2(100, 900), 1);
    client::canvas::paint_guide_layout(p, wide, {12, 0, 0, 255}, ImVec2(100, 950), 1);
    empty_box = client::canvas::paint_text_ink_aligned(p, client::canvas::kCenterCenter, "", 20, ImVec2(50, 50), {});
    space_box = client::canvas::paint_text_ink_aligned(p, client::canvas::kCenterCenter, "   ", 20, ImVec2(50, 50), {0, 0, 0, 255});
  });
  auto t = of_color(r.shapes(), {11, 0, 0, 255});
  ASSERT_GE(t.size(), 2u);
  EXPECT_FLOAT_EQ(t[0]->width, 0.4f);
  // The numbers fit a dash of 4 and a gap of 3 times the line width, with widths under 1 counted
  // as 1. Width 0.4 gives 4 and a next dash at 100 + 7 = 107; width 2 gives 8 and 100 + 14 = 114.
  // The thin line itself is still drawn at 0.4.
  EXPECT_FLOAT_EQ(t[0]->points[1].x - t[0]->points[0].x, 4);
  EXPECT_FLOAT_EQ(t[1]->points[0].x, 107);
  auto w = of_color(r.shapes(), {12, 0, 0, 255});
  ASSERT_GE(w.size(), 2u);
  EXPECT_FLOAT_EQ(w[0]->points[1].x - w[0]->points[0].x, 8);
  EXPECT_FLOAT_EQ(w[1]->points[0].x, 114);
  // Empty text has nothing to align and gives a box of no size at the anchor.
  EXPECT_EQ(empty_box, (client::theme::Rect{ImVec2(50, 50), ImVec2(50, 50)}));
  EXPECT_GT(space_box.width(), 0);  // placed by its line box
  EXPECT_FLOAT_EQ(space_box.center().x, 50);
}

// Each dial at the angles of its edge cases: the label drawn in the chosen colour.
TEST(PaintDials, HighlightFollowsThePickRule) {
  using namespace client::canvas;
  // The barre rows fit 15 sectors of 24 degrees with the first centred on straight up: -11 is
  // still "I", -13 is already "XV", and 90 / 24 = 3.75 rounds to 4, the fifth label "V". At 180
  // the drag lies on the border, 7.5 sectors round, and the later label "IX" is expected. The
  // string menu divides differently: 10 degrees left of up already gives "6".
  const struct {
    const char* name;
    std::function<void(client::theme::Painter&, float, float)> paint;
    // The least length that chooses differs by dial: 13.9 is too short for the pedal dial and 14
    // is enough, while a drag of 2 already chooses on the `lh` menu.
    float angle_deg, length;
    const char* chosen;  // null: nothing chosen
  } cases[] = {
      {"pedal 13.9", [](auto& p, float dx, float dy) { paint_pedal_dial(p, {400, 400}, dx, dy); }, 90, 13.9f, nullptr},
      {"pedal right", [](auto& p, float dx, float dy) { paint_pedal_dial(p, {400, 400}, dx, dy); }, 90, 14, "*"},
      {"barre 10", [](auto& p, float dx, float dy) { paint_barre_dial(p, {400, 400}, dx, dy); }, 90, 10, "V"},
      {"barre 11 left", [](auto& p, float dx, float dy) { paint_barre_dial(p, {400, 400}, dx, dy); }, -11, 50, "I"},
      {"barre 13 left", [](auto& p, float dx, float dy) { paint_barre_dial(p, {400, 400}, dx, dy); }, -13, 50, "XV"},
      {"barre down", [](auto& p, float dx, float dy) { paint_barre_dial(p, {400, 400}, dx, dy); }, 180, 50, "IX"},
      {"lh tap", [](auto& p, float dx, float dy) { paint_lh_pie_menu(p, {400, 400}, dx, dy); }, 0, 2, "0"},
      {"vemu short", [](auto& p, float dx, float dy) { paint_vemu_pie_menu(p, {400, 400}, dx, dy); }, 0, 9, nullptr},
      {"string 10 left", [](auto& p, float dx, float dy) { paint_string_pie_menu(p, {400, 400}, dx, dy); }, -10, 30, "6"},
      {"string right", [](auto& p, float dx, float dy) { paint_string_pie_menu(p, {400, 400}, dx, dy); }, 90, 30, "2"},
      {"accidental down", [](auto& p, float dx, float dy) { paint_accidental_pie_menu(p, {400, 400}, dx, dy); }, 180, 30, "\u266E"},
      {"fingering", [](auto& p, float dx, float dy) { paint_fingering_dial(p, true, {400, 400}, dx, dy); }, 0, 30, "1"},
  };
  for (const auto& c : cases) {
    Rig r;
    // Angle 0 points up and grows clockwise, with y downwards: 90 degrees at length 14 gives (14,
    // 0), and 180 degrees at length 50 gives (0, 50).
    const float a = c.angle_deg * 3.14159265f / 180;
    r.paint([&](client::theme::Painter& p) { c.paint(p, c.length * std::sin(a), -c.length * std::cos(a)); });
    std::vector<std::string> chosen;
    for (const auto& s : r.shapes())
      if (s.kind == Kind::Text && s.color == kDialChosen) chosen.push_back(s.text);
    if (c.chosen) {
      // Exactly one label may be highlighted; the size is asserted first because the next line
      // reads element 0.
      ASSERT_EQ(chosen.size(), 1u) << c.name;
      EXPECT_EQ(chosen[0], c.chosen) << c.name;
    } else {
      EXPECT_TRUE(chosen.empty()) << c.name;
    }
  }
  // Each channel moves 45 percent of the way to 255 and drops the fraction: 28 + 0.45 * 227 =
  // 130.15 gives 130, and 200 + 0.45 * 55 = 224.75 gives 224, not 225. Alpha stays.
  EXPECT_EQ(lighten_45({28, 66, 150, 255}), (Color{130, 151, 197, 255}));
  EXPECT_EQ(lighten_45({200, 120, 0, 255}), (Color{224, 180, 114, 255}));
}

// Every text painted maps to a real glyph with ink (music symbols above U+FFFF included), at zoom 1
// and zoom 5; zoomed stamp and dial texts come from a bake at least as large as they are painted (up
// to the largest), never from a small bitmap magnified.
TEST(PaintGlyphs, EveryPaintedTextHasRealGlyphs) {
  // Above this bake size there is nothing larger to use, so texts painted bigger are only required
  // to use this one.
  const float largest = *std::max_element(std::begin(platform::gui::kStampSizes), std::end(platform::gui::kStampSizes));
  for (const float zoom : {1.0f, 5.0f}) {
    SCOPED_TRACE(zoom);
    Rig r;
    r.page.scale = zoom;
    // The page grows from its top left corner, in step with `scale`; changing one without the
    // other would put marks and their sizes out of proportion.
    r.page.rect.max = ImVec2(r.page.rect.min.x + 595 * zoom, r.page.rect.min.y + 842 * zoom);
    write_all(*r.app, 0, "k", "me");
    // `write_all` writes a single notation symbol, so the symbols with index 0 to 14 are added
    // here, 0.01 of the page width apart.
    for (int s = 0; s < 15; ++s)
      r.app->write_one_step(m::NotationStampData{"n" + std::to_string(s), "me", 0, pp(0.02f + 0.01f * s, 0.02f),
                                                 m::notation_symbol_from_index(uint32_t(s)), {0, 0, 0, 255}, 20});
    r.paint([](client::theme::Painter& p) {
      client::canvas::paint_notation_dial(p, {400, 400}, 0, -50);
      client::canvas::paint_accidental_pie_menu(p, {700, 400}, 0, -50);
      client::canvas::paint_fingering_dial(p, false, {400, 700}, 0, -50);
      client::canvas::paint_harmony_dial(p, {3, 2}, {}, {800, 700});
    });
    int checked = 0, large = 0;
    for (const auto& s : r.shapes()) {
      if (s.kind != Kind::Text) continue;
      // Looks the font up again from the recorded family, size and text, to inspect the glyphs and
      // the bake size behind the shape.
      ImFont* f = client::theme::font(s.family, s.size, s.text);
      const char* b = s.text.data();
      const char* e = b + s.text.size();
      bool stamp_text = true;
      while (b < e) {
        unsigned int c = 0;
        b += ImTextCharFromUtf8(&c, b, e);
        // Comes before the skip for spaces, so a space in a large text must lie in the stamp
        // ranges as well.
        stamp_text = stamp_text && platform::gui::in_stamp_ranges(c);
        // A space has no ink, so the visibility check would fail on it.
        if (c == ' ') continue;
        // The lookup without fallback gives null for a character the font lacks; the ordinary
        // lookup would return the replacement glyph and hide the gap.
        const ImFontGlyph* g = f->FindGlyphNoFallback(ImWchar(c));
        EXPECT_TRUE(g && g->Visible) << "U+" << std::hex << c << " in '" << s.text << "'";
        ++checked;
      }
      if (s.size > 32) {
        ++large;
        EXPECT_TRUE(stamp_text) << "'" << s.text << "' is outside the large bakes";
        // A text of size 40 needs a bake of at least 40, or the largest one if that is smaller;
        // the small term absorbs float rounding.
        EXPECT_GE(f->FontSize + 1e-3f, std::min(s.size, largest)) << "'" << s.text << "' at " << s.size;
      }
    }
    // Guards against an empty run: with no texts recorded, the checks above would pass without
    // testing anything.
    EXPECT_GT(checked, 40);
    if (zoom > 1) EXPECT_GT(large, 20);
  }
}

// Non-finite and huge numbers in every float of a record: no crash, bounded time, and the
// neighbouring mark is painted as before.
template <class T, class F>
void each_float(T& rec, F&& f) {
  // `fields` lists member descriptors, visited in a fixed order, so counting floats and then
  // changing number i reach the same ones. `visit_field` is declared further down and is found
  // through the visitor's type, a lambda of this namespace; a visitor type from elsewhere would
  // not find it.
  std::apply([&](auto&... fd) { (visit_field(rec.*(fd.ptr), f), ...); }, T::fields);
}
// Strings, integers and other types that match no branch are passed over without a call.
template <class V, class F>
void visit_field(V& v, F&& f) {
  if constexpr (std::is_same_v<V, float>) {
    f(v);
  } else if constexpr (std::is_same_v<V, m::PagePoint> || std::is_same_v<V, m::XyPoint>) {
    f(v.x);
    f(v.y);
  } else if constexpr (requires { v.begin(); v.size(); typename V::value_type; } && !std::is_same_v<V, std::string>) {
    // Only the first element of a list is visited, so a stroke's points add two floats however
    // many there are. An empty list adds none.
    if (!v.empty()) visit_field(*v.begin(), f);
  } else if constexpr (requires { V::fields; }) {
    each_float(v, f);
  }
}

// Paints a reference text alone, then once beside each spoiled record: for every kind, every float
// field and every bad value there is a new rig in which exactly one float is replaced. The
// reference text must be described the same each time.
TEST(PaintHostile, NonFiniteAndHugeNumbersInEveryFloat) {
  // The last two are finite, so a check for finite numbers lets them through; both exceed the
  // range of a 32-bit int.
  const float bad[] = {NAN, INFINITY, -INFINITY, 1e30f, 3e9f};
  Rig base;
  base.app->write_one_step(m::TextData{"ref", "me", 0, pp(0.9f, 0.95f), "ref", {1, 2, 3, 255}, 12});
  base.paint();
  const std::string ref = describe(*base.h.texts("ref").at(0));
  size_t cases = 0;
  for (size_t k = 0; k < client::model::kMarkKindCount; ++k) {
    // Count the float fields of kind k.
    Rig probe;
    write_mark(*probe.app, k, 0, "h", "me", kind_color(k));
    size_t n = 0;
    client::sidecar::for_each_kind([&](auto I, std::string_view, auto) {
      // The kind number is a run-time value but the record type must be known at compile time, so
      // all kinds are visited and the others return at once.
      if (I() != k) return;
      using R = client::sidecar::RecordOf<decltype(I)::value>;
      auto rec = client::model::read_record<R>(probe.app->doc(), probe.app->doc().transact(), client::model::kRecordRootMaps[k], "h");
      // A failed assertion leaves only this lambda. `n` then stays 0 and the field loop for this
      // kind does not run, so the unchecked read in it is not reached.
      ASSERT_TRUE(rec);
      each_float(*rec, [&](float&) { ++n; });
    });
    for (size_t field = 0; field < n; ++field)
      for (float value : bad) {
        Rig r;
        r.app->write_one_step(m::TextData{"ref", "me", 0, pp(0.9f, 0.95f), "ref", {1, 2, 3, 255}, 12});
        write_mark(*r.app, k, 0, "h", "me", kind_color(k));
        client::sidecar::for_each_kind([&](auto I, std::string_view, auto) {
          if (I() != k) return;
          using R = client::sidecar::RecordOf<decltype(I)::value>;
          auto rec = *client::model::read_record<R>(r.app->doc(), r.app->doc().transact(), client::model::kRecordRootMaps[k], "h");
          size_t i = 0;
          each_float(rec, [&](float& f) {
            // The counter advances on each float visited, also after the match, so one field at
            // most is replaced.
            if (i++ == field) f = value;
          });
          // Written under the same id "h", so the spoiled record takes the place of the good one.
          r.app->write_one_step(rec);
        });
        // Names a mark that exists only when k is 0; for the other kinds the selection points at
        // no stroke.
        r.app->selection = shared::tools::SelectedItem(shared::tools::SelectedKind::Stroke, "h");
        // Measures real time; the rig's own clock moves by a fixed step per frame, however long
        // the painting takes.
        const auto t0 = std::chrono::steady_clock::now();
        r.paint();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(ms, 2000) << "kind " << k << " field " << field << " value " << value;
        // Asserted before the next line reads element 0, since the text could have disappeared.
        ASSERT_EQ(r.h.texts("ref").size(), 1u);
        EXPECT_EQ(describe(*r.h.texts("ref")[0]), ref) << "kind " << k << " field " << field;
        ++cases;
      }
  }
  // With five values per field, this needs more than 20 float fields to have been found, so a
  // field walk that finds nothing cannot pass.
  EXPECT_GT(cases, 100u);
}

// Random edits, undo, redo, remote updates and a close and reopen: every frame's draw list equals
// that of a pass through a fresh cache.
TEST(PaintCache, EqualsAFreshDecodeEveryFrame) {
  Rig r;
  // The fixed seed repeats the same steps in each run of a build, so a reported step number can be
  // reached again.
  std::mt19937 rng(7);
  client::app::AppSession ps = client::app::AppSession::fresh();
  ps.remove_folder = true;
  auto peer = client::app::PdfViewerApp::with_session(std::move(ps));
  // Paints the same state twice, first through the application's own cache and then through an
  // empty one, and compares the recorded shapes line by line.
  auto compare = [&](int step) {
    r.cache = nullptr;
    r.paint();
    const std::string cached = describe_all(r.shapes());
    client::model::RecordCache fresh;
    r.cache = &fresh;
    r.paint();
    // Must be cleared before the assertion, which may return early: `fresh` ends with this call
    // and the rig would keep a pointer to it.
    r.cache = nullptr;
    ASSERT_EQ(cached, describe_all(r.shapes())) << "step " << step;
  };
  for (int step = 0; step < 120; ++step) {
    const int op = int(rng() % 6);
    const size_t k = rng() % client::model::kMarkKindCount;
    // Just six ids, so writes often hit a mark that is already stored and undo and redo have
    // changes to work on.
    const std::string id = "m" + std::to_string(rng() % 6);
    if (op <= 1) {
      write_mark(*r.app, k, 0, id, "me", kind_color(rng() % 22), float(rng() % 5) * 0.01f);
    } else if (op == 2) {
      r.app->undo_mgr().stop_capturing();
      r.app->undo();
    } else if (op == 3) {
      r.app->redo();
    } else if (op == 4) {
      write_mark(*peer, k, 0, "p" + id, "peer", kind_color(k), 0.02f);
      // The peer sends its whole state each time, so the update also repeats marks that were
      // merged earlier.
      ASSERT_TRUE(r.app->doc().apply_update(peer->doc().encode_state_as_update()));
    } else if (step % 40 == 39) {
      const auto bytes = r.app->doc().encode_state_as_update();
      r.app->close_document();
      // The closed document is compared before the saved bytes are applied, so marks left in the
      // cache from before closing would show up here.
      compare(step);
      ASSERT_TRUE(r.app->doc().apply_update(bytes));
    }
    compare(step);
    // An assertion inside `compare` only leaves the lambda; this ends the test at the first step
    // that differs.
    if (HasFatalFailure()) return;
  }
}

// Every vertex and index the page column drew, with each command's element count: two frames that
// paint the same give the same string. (A comment's popup is a window of its own, shown from its
// second frame on.)
std::string draw_bytes() {
  std::string out;
  const ImDrawData* d = ImGui::GetDrawData();
  for (int n = 0; n < d->CmdListsCount; ++n) {
    const ImDrawList* l = d->CmdLists[n];
    if (!l->_OwnerName || std::string_view(l->_OwnerName) != "column") continue;
    // Raw bytes are compared, so a difference too small to see on screen still counts.
    out.append(reinterpret_cast<const char*>(l->VtxBuffer.Data), size_t(l->VtxBuffer.Size) * sizeof(ImDrawVert));
    out.append(reinterpret_cast<const char*>(l->IdxBuffer.Data), size_t(l->IdxBuffer.Size) * sizeof(ImDrawIdx));
    // The element counts also reveal the same geometry split into different draw commands.
    for (const auto& c : l->CmdBuffer) out += std::to_string(c.ElemCount) + ";";
  }
  return out;
}

std::string first_difference(const std::string& a, const std::string& b) {
  // If one string is the beginning of the other, the loop stops at the shorter size and reports
  // that as the position. Within a list's vertex block, the offset divided by `sizeof(ImDrawVert)`
  // gives the vertex.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
         std::to_string(i);
}

// The geometry kept from frame to frame, through edits on two pages, undo, redo, remote updates,
// selections, filters, the text being edited, an open comment, a moved or resized page and a
// close and reopen: a frame that changed something and the frame after it both equal a pass that
// tessellates everything afresh.
TEST(PaintCache, KeptGeometryEqualsAFreshPass) {
  Rig r;
  r.antialias = true;
  client::theme::set_shape_log(nullptr);  // recording shapes turns the kept geometry off
  std::mt19937 rng(11);
  client::app::AppSession ps = client::app::AppSession::fresh();
  ps.remove_folder = true;
  auto peer = client::app::PdfViewerApp::with_session(std::move(ps));
  // Two full sets by different authors share page 0, so moving a selection or an edit from "a" to
  // "b" affects two marks of one kind; the third set gives page 1 something to show.
  write_all(*r.app, 0, "a", "me");
  write_all(*r.app, 0, "b", "peer", 0.05f);
  write_all(*r.app, 1, "c", "me");
  // The first paint takes in the change, the second can reuse what the first kept, and the third
  // starts from an empty cache. All three must draw the same bytes.
  auto compare = [&](int step) {
    r.cache = nullptr;
    r.paint();
    // Has to be copied before the next paint, which replaces ImGui's draw data.
    const std::string changed = draw_bytes();
    r.paint();
    const std::string kept = draw_bytes();
    client::model::RecordCache fresh;
    r.cache = &fresh;
    r.paint();
    r.cache = nullptr;
    // Compares with `==` inside `ASSERT_TRUE` because `ASSERT_EQ` would print both strings of raw
    // bytes; `first_difference` gives a short message.
    ASSERT_TRUE(changed == draw_bytes()) << "step " << step << ": " << first_difference(changed, draw_bytes());
    ASSERT_TRUE(kept == changed) << "step " << step << ": " << first_difference(kept, changed);
  };
  // The starting state is step -1 and the moves below count down from -2, so a negative step in a
  // message tells which move failed.
  compare(-1);
  // What a painter reads besides the records, moved straight from one mark to another.
  const std::function<void(client::app::PdfViewerApp&)> moves[] = {
      [](auto& a) { a.markup.editing_text = "a1"; },
      [](auto& a) { a.markup.editing_text = "b1"; },
      [](auto& a) { a.markup.editing_text.reset(); },
      [](auto& a) { a.strings.fingerboard_editor.emplace().id = "a16"; },
      [](auto& a) { a.strings.fingerboard_editor->id = "b16"; },
      [](auto& a) { a.strings.fingerboard_editor.reset(); },
      [](auto& a) { a.selection = shared::tools::SelectedItem(shared::tools::SelectedKind::VemuStamp, "a5"); },
      [](auto& a) { a.selection = shared::tools::SelectedItem(shared::tools::SelectedKind::VemuStamp, "b5"); },
      [](auto& a) { a.selection = shared::tools::SelectedItem(shared::tools::SelectedKind::Barre, "b2"); },
      [](auto& a) { a.selection = shared::tools::SelectedItem(shared::tools::SelectedKind::BarreEnd, "b2"); },
      [](auto& a) { a.selection.reset(); },
      [](auto& a) { a.live.current_stroke = m::StrokeData{"a0", "me", 0, {{0.1f, 0.1f}, {0.2f, 0.2f}}, {1, 2, 3, 255}, 2}; },
      [](auto& a) { a.live.current_stroke->id = "b0"; },
      [](auto& a) { a.live.current_stroke.reset(); },
  };
  // The moves build on each other and must run in this order: several change an id inside an
  // optional that an earlier move filled.
  for (size_t i = 0; i < std::size(moves); ++i) {
    moves[i](*r.app);
    compare(-2 - int(i));
    if (HasFatalFailure()) return;
  }
  // The "m" marks are not written at the start, so they first appear through the random writes;
  // "c" marks are left alone.
  const char* prefixes[] = {"a", "b", "m"};
  for (int step = 0; step < 400; ++step) {
    const int op = int(rng() % 12);
    SCOPED_TRACE("op " + std::to_string(op));
    const size_t k = rng() % client::model::kMarkKindCount;
    // Mostly a mark that is there already, so most writes change one in place.
    const std::string id = prefixes[rng() % 3] + std::to_string(rng() % 4 ? k : rng() % 22);
    auto& a = *r.app;
    switch (op) {
      case 0:
      case 1:
        // The page is drawn at random too, so writing a stored id again can move its mark from one
        // page to the other, and both pages must follow.
        write_mark(a, k, uint16_t(rng() % 2), id, rng() % 2 ? "me" : "peer", kind_color(rng() % 22),
                   float(rng() % 5) * 0.01f);
        break;
      case 2:
        a.undo_mgr().stop_capturing();
        a.undo();
        break;
      case 3:
        a.redo();
        break;
      case 4:
        write_mark(*peer, k, 0, "p" + id, "peer", kind_color(k), 0.02f);
        ASSERT_TRUE(a.doc().apply_update(peer->doc().encode_state_as_update()));
        break;
      case 5: {
        // A mark of the selected kind, so the selection often names a mark that is there.
        const auto sk = shared::tools::SelectedKind(rng() % shared::tools::kSelectedKindCount);
        // The mark number comes from the root map, not from the selection kind, because several
        // selection kinds can name one mark, as `Barre` and `BarreEnd` do. The optional is read
        // unchecked, so each selection kind must have a root map of a known kind.
        const size_t mk = size_t(*client::model::kind_of_root_map(shared::tools::root_map_of(sk)));
        a.selection = shared::tools::SelectedItem(sk, prefixes[rng() % 3] + std::to_string(mk));
        break;
      }
      case 6:
        a.selection.reset();
        break;
      case 7:
        a.view.mine_only = !a.view.mine_only;
        break;
      case 8:
        a.view.voice_layer_filter = !a.view.voice_layer_filter;
        // Picks voice 1, 2 or 3; `write_mark` uses voice 2, so the marks are shown for one choice
        // and hidden for two.
        a.view.voice_layer = uint8_t(1 + rng() % 3);
        break;
      case 9: {
        // Only "a" and "b", whose marks were written at the start, so the ids built below name
        // kinds that belong to them.
        const std::string p = prefixes[rng() % 2];
        switch (rng() % 4) {
          case 0:
            // Off, on, or straight from one text to another.
            if (a.markup.editing_text && rng() % 2) a.markup.editing_text.reset(); else a.markup.editing_text = p + "1";
            break;
          case 1:
            if (a.tools.page.open_comment_id) a.tools.page.open_comment_id.reset(); else a.tools.page.open_comment_id = p + "3";
            break;
          case 2:
            if (a.strings.fingerboard_editor) a.strings.fingerboard_editor.reset();
            else a.strings.fingerboard_editor.emplace().id = p + "16";
            break;
          default:
            // A stroke being drawn, with the id of a stored one, as highlighter or pen.
            if (a.live.current_stroke && rng() % 2) {
              // The stroke keeps its id and grows by a point, so geometry kept by id alone would
              // be out of date.
              a.live.current_stroke->points.push_back({0.2f + 0.01f * float(step % 30), 0.4f});
            } else if (a.live.current_stroke) {
              a.live.current_stroke.reset();
            } else {
              // Belongs to the page shown at this moment and stays with it when a later step turns
              // the page.
              m::StrokeData st{p + "0", "me", r.page.page_index, {{0.1f, 0.1f}, {0.3f, 0.2f}}, {20, 40, 200, 90},
                               rng() % 2 ? 12.0f : 2.0f};
              a.live.current_stroke = st;
            }
        }
        break;
      }
      case 10: {
        const float dx = rng() % 2 ? 1.0f : 0.5f, grow = rng() % 3 == 0 ? 1.25f : 1.0f;
        // The page moves right and up by a whole or half point, and one time in three is 1.25
        // times its base size. The size is computed from 595 by 842 each time, so growth does not
        // add up.
        r.page.rect = {ImVec2(r.page.rect.min.x + dx, r.page.rect.min.y - dx),
                       ImVec2(r.page.rect.min.x + dx + 595 * grow, r.page.rect.min.y - dx + 842 * grow)};
        r.page.scale = grow;
        break;
      }
      default:
        // The last operation is divided by step number into three: change the window height, close
        // and reopen, or turn the page.
        if (step % 3 == 0) {
          // Another window height: the page's clip rectangle changes, the page does not move.
          r.h.set_display(r.h.width(), r.h.height() > 800 ? 700 : 1000);
        } else if (step % 3 == 1) {
          const auto bytes = a.doc().encode_state_as_update();
          a.close_document();
          // Compares the closed, empty document first; the saved bytes are applied only if that
          // passed.
          compare(step);
          if (HasFatalFailure()) return;
          ASSERT_TRUE(a.doc().apply_update(bytes));
        } else {
          // Switches between pages 0 and 1.
          r.page.page_index = uint16_t(1 - r.page.page_index);
        }
    }
    compare(step);
    if (HasFatalFailure()) return;
  }
}

// Flashes of this page only, both kinds, faded by age at one instant; "Mine Only" does not hide them.
TEST(PaintFlashes, PresenterAndCommentJumpFadeByAge) {
  using namespace std::chrono_literals;
  Rig r;
  r.app->view.mine_only = true;
  const auto t0 = r.app->clock()->steady_now();
  auto flash = [&](uint64_t page, bool jump, float x) {
    client::app::FlashIndicator f;
    // The flash comes from another user while the filter for own marks is on, so a flash that
    // obeyed the filter would be missing.
    f.user = "someone else";
    f.start = t0;
    f.page = page;
    f.x = x;
    f.y = 0.5f;
    f.comment_jump = jump;
    r.app->presence.flashes.push_back(f);
  };
  flash(0, false, 0.25f);
  flash(0, true, 0.75f);
  flash(1, true, 0.5f);  // another page
  // Centre alpha of the presenter and the comment-jump disc (0: not drawn) at each age.
  const struct {
    std::chrono::milliseconds age;
    // The presenter rows fit a steady 128 up to 800 ms and a linear fade to 0 at 1000. The jump
    // rows fit two pulses, each ending in a fade of 300 ms: at 800 two thirds of 128 are left, 85,
    // and at 2150 half, 64.
    int presenter, jump;
  } cases[] = {{0ms, 128, 128}, {800ms, 128, 85}, {900ms, 64, 43}, {1000ms, 0, 0},
               {1100ms, 0, 0},  {1400ms, 0, 128}, {2150ms, 0, 64}, {2300ms, 0, 0}};
  r.paint();  // the first frame does not advance the clock; every later one by 16 ms
  for (const auto& c : cases) {
    // The coming paint moves the clock on by 16 ms, so this start gives exactly the wanted age:
    // for 800 ms it lies 784 ms back now and 800 ms back when painted.
    const auto start = r.app->clock()->steady_now() + 16ms - c.age;
    for (auto& f : r.app->presence.flashes) f.start = start;
    r.paint();
    int presenter = 0, jump = 0;
    for (const auto& s : r.shapes()) {
      if (s.kind != Kind::Mesh || s.points.empty()) continue;
      EXPECT_EQ(s.points.size(), 97u);
      // The first vertex is the centre of the disc. The presenter's lies at 100 + 0.25 * 595 =
      // 248.75, which tells the two flashes apart.
      const float cx = s.points[0].x;
      (std::fabs(cx - (100 + 0.25f * 595)) < 0.5f ? presenter : jump) = s.colors[0].a;
    }
    // Alpha is a whole number, so a difference of 1 is allowed for rounding; a disc that was not
    // drawn leaves the 0 set above.
    EXPECT_NEAR(presenter, c.presenter, 1) << c.age.count();
    EXPECT_NEAR(jump, c.jump, 1) << c.age.count();
  }
}

}  // namespace
}  // namespace paint_test
