#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>

#include "client/theme/controls.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"
#include "platform/gui/font_atlas.h"
#include "tests/theme/theme_fixture.h"

namespace {

using namespace client::theme;
using namespace theme_test;
using std::chrono::milliseconds;

TEST(Layout, ContentColumnWidths) {
  struct Case {
    float avail;
    Tier tier;
    float width, side;
  };
  const Case cases[] = {
      {700, Tier::Medium, 644, 28},        // 700 belongs to the upper tier
      {699.9f, Tier::Narrow, 560, 69.95f},
      {1040, Tier::Wide, 968, 36},
      {2000, Tier::Wide, 1400, 300},
      {200, Tier::Narrow, 240, 0},  // never below 240: it runs 40 past the available width
  };
  harness::FrameHarness h(1280, 800);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.avail);
    Tier got_tier{};
    float got_width = -1, got_x = -1;
    in_window(h, [&] {
      Region area(c.avail);
      content_column([&](Tier t) {
        got_tier = t;
        got_width = available_width();
        got_x = cursor().x;
      });
    });
    EXPECT_EQ(got_tier, c.tier);
    EXPECT_NEAR(got_width, c.width, 1e-3);
    EXPECT_NEAR(got_x, c.side, 1e-3);
  }
  EXPECT_EQ(gutter(Tier::Narrow), 40);
  EXPECT_EQ(gutter(Tier::Medium), 56);
  EXPECT_EQ(gutter(Tier::Wide), 72);
}

// Row positions of the gradient mesh: bands, middle rows every 10 points or less, duplicates dropped.
TEST(Layout, GradientRows) {
  struct Case {
    Rect rect;
    float radius;
    std::vector<float> first_rows;  // y of the first rows (relative to the top)
    size_t rows;
  };
  const Case cases[] = {
      {{{0, 0}, {100, 35}}, 0, {0, 8.75f, 17.5f, 26.25f, 35}, 5},  // radius 0: a plain graded rectangle
      {{{0, 0}, {100, 10}}, 0, {0, 10}, 2},
      {{{0, 0}, {100, 40}}, 24, {0, 1, 2}, 41},   // r = 20: the bands meet, the shared row once
      {{{0, 0}, {200, 100}}, 24, {0, 1.2f}, 47},  // 21 + 6 middle + 21, one shared row dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    const auto shapes = gradient_shapes(c.rect, c.radius, BRASS, INK);
    ASSERT_EQ(shapes.size(), 1u);
    const auto& m = shapes[0];
    ASSERT_EQ(m.kind, Kind::Mesh);
    ASSERT_EQ(m.points.size(), 2 * c.rows);
    EXPECT_EQ(m.indices.size(), 6 * (c.rows - 1));
    for (size_t i = 0; i < c.first_rows.size(); ++i) EXPECT_NEAR(m.points[2 * i].y, c.first_rows[i], 1e-3) << i;
    EXPECT_EQ(m.colors.front(), BRASS);
    EXPECT_EQ(m.colors.back(), INK);
    for (size_t i = 2; i < m.points.size(); i += 2) EXPECT_GT(m.points[i].y, m.points[i - 2].y);
    // Rounded: the top row is inset by the radius, the widest row spans the rectangle.
    const float r = std::min({c.radius, c.rect.height() / 2, c.rect.width() / 2});
    EXPECT_NEAR(m.points[0].x, c.rect.min.x + r, 1e-3);
    EXPECT_NEAR(m.points[1].x, c.rect.max.x - r, 1e-3);
  }
  EXPECT_TRUE(gradient_shapes(Rect{{0, 0}, {0, 10}}, 4, BRASS, INK).empty());
  EXPECT_TRUE(gradient_shapes(Rect{{0, 0}, {10, -1}}, 4, BRASS, INK).empty());
}

TEST(Layout, CardShapesAtRestAndHovered) {
  const Rect r{{10, 10}, {210, 110}};
  struct Case {
    float hover;
    uint8_t shadow_alpha;
    float offset_y, blur, grow;
    Color edge;
  };
  const Case cases[] = {{0, 90, 6, 18, 0, EDGE}, {0.5f, 115, 8, 23, 0.5f, rgb(0x96754A)}, {1, 140, 10, 28, 1, BRASS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hover);
    const auto s = card_shapes(r, c.hover);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].kind, Kind::Shadow);
    EXPECT_EQ(s[0].fill, rgba(0, 0, 0, c.shadow_alpha));
    EXPECT_TRUE(near(s[0].offset, ImVec2(0, c.offset_y)));
    EXPECT_FLOAT_EQ(s[0].blur, c.blur);
    EXPECT_TRUE(s[0].rect == r.expand(c.grow));
    EXPECT_EQ(s[1].kind, Kind::Mesh);
    EXPECT_EQ(s[1].colors.front(), rgb(0x241F1A));
    EXPECT_EQ(s[2].kind, Kind::Segment);
    EXPECT_TRUE(near(s[2].points[0], ImVec2(r.min.x - c.grow + 24, r.min.y - c.grow + 1)));
    EXPECT_EQ(s[2].color, rgba(255, 255, 255, 16));
    EXPECT_EQ(s[3].kind, Kind::RectStroke);
    EXPECT_EQ(s[3].color, c.edge);
    EXPECT_FLOAT_EQ(s[3].radius, 24);
  }
}

// A card that meets a resting pointer is hovered at once; one under the pointer for 0.06 s of steady
// frames shows hover 0.5; after the pointer leaves it is back at rest within 0.12 s.
TEST(Layout, CardHover) {
  harness::FrameHarness h(1280, 800);
  bool show = false;
  Response resp;
  auto body = [&] {
    ImGui::Dummy(ImVec2(10, 10));
    if (show) resp = card("score", [] { ImGui::Dummy(ImVec2(100, 40)); });
  };
  h.pointer(900, 600);
  in_window(h, body);  // the window exists; no card yet
  show = true;
  h.pointer(100, 40);  // over where the card comes
  in_window(h, body);
  auto edge = [&] { return of_kind(h, Kind::RectStroke).back()->color; };
  EXPECT_EQ(edge(), BRASS);
  EXPECT_TRUE(resp.hovered);
  EXPECT_NEAR(resp.rect.width(), 1000, 1e-3);  // spans its column
  EXPECT_NEAR(resp.rect.height(), 40 + 16 + 16, 1e-3);

  // Away (a long frame moves it by 1/60 s at most), then 0.06 s of frames over it.
  h.pointer(900, 600);
  in_window(h, body, ImVec2(1000, 700), milliseconds(200));
  EXPECT_NE(edge(), EDGE);
  for (int i = 0; i < 12; ++i) in_window(h, body, ImVec2(1000, 700), milliseconds(10));
  EXPECT_EQ(edge(), EDGE);
  h.pointer(100, 40);
  for (int i = 0; i < 6; ++i) in_window(h, body, ImVec2(1000, 700), milliseconds(10));
  EXPECT_EQ(edge(), rgb(0x96754A));
  const auto* sh = of_kind(h, Kind::Shadow).back();
  EXPECT_EQ(sh->fill.a, 115);
  EXPECT_TRUE(near(sh->offset, ImVec2(0, 8)));
  EXPECT_FLOAT_EQ(sh->blur, 23);
  EXPECT_TRUE(sh->rect == resp.rect.expand(0.5f));
  EXPECT_TRUE(h.repaint_requested());
  // The background lies behind the content: slot shapes come first in the recording.
  EXPECT_EQ(h.shapes().front().kind, Kind::Shadow);

  h.pointer(900, 600);
  for (int i = 0; i < 5; ++i) in_window(h, body, ImVec2(1000, 700), milliseconds(10));
  EXPECT_NE(edge(), EDGE);
  in_window(h, body, ImVec2(1000, 700), milliseconds(10));  // from 0.5, back at rest after 0.06 s
  EXPECT_EQ(edge(), EDGE);
}

TEST(Layout, WellRowHoverAndMargins) {
  harness::FrameHarness h(1280, 800);
  Response resp;
  auto body = [&] { resp = well_row(IdSource("room", "ABC"), [] { ImGui::Dummy(ImVec2(50, 20)); }); };
  h.pointer(900, 600);
  in_window(h, body);
  in_window(h, body);
  const auto fills = of_kind(h, Kind::RectFill);
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills.front()->fill, WELL);
  EXPECT_EQ(of_kind(h, Kind::RectStroke).front()->color, WELL_EDGE);
  EXPECT_FLOAT_EQ(fills.front()->radius, 14);
  EXPECT_NEAR(resp.rect.height(), 20 + 12 + 12, 1e-3);
  h.pointer(20, 20);
  in_window(h, body, ImVec2(1000, 700), milliseconds(200));  // 1/60 s of travel at most per frame
  EXPECT_FALSE(of_kind(h, Kind::RectFill).front()->fill == WELL_HOVER);
  for (int i = 0; i < 10; ++i) in_window(h, body);
  EXPECT_EQ(of_kind(h, Kind::RectFill).front()->fill, WELL_HOVER);
  EXPECT_EQ(of_kind(h, Kind::RectStroke).front()->color, BRASS);
}

// The run's one entrance: each item 0.04 s after the previous, 0.28 s long, eased; played once.
TEST(Layout, EntranceStagger) {
  harness::FrameHarness h(1280, 800);
  float first[5], idx10 = -1;
  ImVec2 at0{};
  std::vector<float> opacities;
  auto body = [&] {
    for (unsigned i = 0; i < 5; ++i) first[i] = stagger(i);
    idx10 = stagger(10);
    opacities.clear();
    entrance(0, [&] {
      at0 = cursor();
      opacities.push_back(current_opacity());
      label("x", 14, CREAM);
    });
  };
  in_window(h, body);
  for (float e : first) EXPECT_EQ(e, 0);
  EXPECT_NEAR(at0.y, 6, 1e-4);  // slid down by 6 points
  EXPECT_EQ(opacities.at(0), 0);
  EXPECT_EQ(h.texts("x").at(0)->opacity, 0);
  EXPECT_TRUE(h.repaint_requested());
  // 0.4 s: index 10 still invisible; index 4 not done.
  in_window(h, body, ImVec2(1000, 700), milliseconds(400));
  EXPECT_EQ(idx10, 0);
  EXPECT_GT(first[4], 0);
  EXPECT_LT(first[4], 1);
  EXPECT_EQ(first[0], 1);
  EXPECT_NEAR(at0.y, 0, 1e-4);
  // 0.44 s: all five complete.
  in_window(h, body, ImVec2(1000, 700), milliseconds(40));
  for (float e : first) EXPECT_FLOAT_EQ(e, 1);
  // Eased: 1 − (1 − t)³ at t = 0.5 for index 0 is checked through a fresh context.
  harness::FrameHarness h2(1280, 800);
  float e0 = 0;
  h2.frame([&] { stagger(0); });
  h2.frame([&] { e0 = stagger(0); }, milliseconds(140));
  EXPECT_NEAR(e0, 1 - 0.125f, 1e-4);
}

// The shield sits above the background panel and below the modal; clicks never reach the panel.
TEST(Layout, ShieldTakesThePointer) {
  harness::FrameHarness h(800, 600);
  bool clicked_behind = false, clicked_modal = false;
  auto body = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("##panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
    clicked_behind |= button("Behind").clicked;
    ImGui::End();
    shield("blank_modal_shield");
    ImGui::SetNextWindowPos(ImVec2(300, 300));
    if (begin_framed_window("##modal", nullptr, modal_frame(), ImGuiWindowFlags_AlwaysAutoResize))
      clicked_modal |= button("Inside").clicked;
    end_framed_window();
  };
  h.frames(3, body);
  h.click(20, 20);  // on "Behind", under the shield
  h.frames(3, body);
  EXPECT_FALSE(clicked_behind);
  const ImGuiContext& g = *GImGui;
  int panel = -1, sh = -1, modal = -1;
  for (int i = 0; i < g.Windows.Size; ++i) {
    const std::string name = g.Windows[i]->Name;
    if (name == "##panel") panel = i;
    if (name == "blank_modal_shield") sh = i;
    if (name == "##modal") modal = i;
  }
  EXPECT_LT(panel, sh);
  EXPECT_LT(sh, modal);
  // The dimming fill covers the screen: black at alpha 160.
  bool dim = false;
  for (const auto& s : h.shapes())
    dim |= s.kind == Kind::RectFill && s.fill == rgba(0, 0, 0, 160) && s.rect.width() == 800 && s.rect.height() == 600;
  EXPECT_TRUE(dim);
  // The modal's frame: its shadow, fill and edge.
  bool shadow = false;
  for (const auto& s : h.shapes()) shadow |= s.kind == Kind::Shadow && s.fill == rgba(0, 0, 0, 150) && s.blur == 24;
  EXPECT_TRUE(shadow);
  ImGuiWindow* m = ImGui::FindWindowByName("##modal");
  ASSERT_TRUE(m);
  h.click(m->Pos.x + 24 + 5, m->Pos.y + 20 + 5);
  h.frames(3, body);
  EXPECT_TRUE(clicked_modal);
}

TEST(Layout, FramesRowsAndRule) {
  EXPECT_EQ(panel_frame().inner, (Margin{16, 16, 12, 12}));
  EXPECT_EQ(panel_frame().radius, 20);
  EXPECT_EQ(panel_frame().fill, rgb(0x1A1613));
  EXPECT_EQ(panel_frame().shadow.color.a, 0);
  EXPECT_EQ(modal_frame().inner, (Margin{24, 24, 20, 20}));
  EXPECT_EQ(modal_frame().fill, rgba(0x1A, 0x18, 0x16, 245));
  EXPECT_EQ(modal_frame().stroke.color, with_alpha(GILT, 60));
  EXPECT_EQ(modal_frame_with_margin({16, 16, 12, 12}).inner, (Margin{16, 16, 12, 12}));
  EXPECT_EQ(floating_panel_frame().shadow.blur, 16);
  EXPECT_EQ(floating_panel_frame().shadow.color, rgba(0, 0, 0, 120));

  harness::FrameHarness h(1280, 800);
  Response a, b, badge, framed_r;
  in_window(h, [&] {
    control_row(44, [&] {
      a = add(chip("One", SKIN_QUIET));
      add_space(8);
      push_right(60);
      b = allocate(ImVec2(60, 20), Sense::Click, "##end");
    });
    rule();
    framed_r = framed(panel_frame(), [&] { badge = count_badge("3 pages"); });
  });
  // Centred in the 44-point row, no automatic gap, the last group ends at the right edge.
  EXPECT_NEAR(a.rect.min.y, (44 - a.rect.height()) / 2, 1e-3);
  EXPECT_NEAR(b.rect.max.x, 1000 - ImGui::GetStyle().ItemSpacing.x, 1e-3);
  EXPECT_NEAR(b.rect.min.y, 12, 1e-3);
  const auto fills = of_kind(h, Kind::RectFill);
  bool hairline = false;
  for (auto* f : fills) hairline |= f->fill == with_alpha(GILT, 40) && f->rect.height() == 1 && f->rect.width() == 1000;
  EXPECT_TRUE(hairline);
  // The frame wraps its content with the inner margin.
  EXPECT_NEAR(badge.rect.min.x - framed_r.rect.min.x, 16, 1e-3);
  EXPECT_NEAR(framed_r.rect.max.y - badge.rect.max.y, 12, 1e-3);
}

// Latin, Arabic and the flat sign drawn in both families: each glyph in the draw list is the atlas
// glyph of the face that supplies it.
TEST(Look, FacesThatDrawLatinArabicAndFlat) {
  harness::FrameHarness h(1280, 800);
  struct Case {
    const char* text;
    char32_t c;
    const char* proportional;
    const char* monospace;
  };
  const Case cases[] = {{"A", U'A', "Ubuntu-Light", "Hack"},
                        {"\u0645", U'\u0645', "Vazirmatn", "Vazirmatn"},
                        {"\u266D", U'\u266D', "NotoMusic", "NotoMusic"}};
  using platform::gui::Family;
  for (const auto& c : cases) {
    for (Family fam : {Family::Proportional, Family::Monospace}) {
      SCOPED_TRACE(std::string(c.text) + (fam == Family::Monospace ? " mono" : " prop"));
      const float size = fam == Family::Monospace ? 16 : 18;
      in_window(h, [&] { label(c.text, size, CREAM, fam, false); });
      ImFont* f = font(fam, size);
      const ImFontGlyph* g = f->FindGlyphNoFallback(ImWchar(c.c));
      ASSERT_TRUE(g);
      EXPECT_NE(g, f->FallbackGlyph);
      bool drawn = false;
      const ImDrawData* dd = h.draw_data();
      for (int l = 0; l < dd->CmdListsCount; ++l)
        for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer) drawn |= v.uv.x == g->U0 && v.uv.y == g->V0 && v.col == CREAM.packed();
      EXPECT_TRUE(drawn);
      EXPECT_STREQ(platform::gui::FontAtlas::face_for(fam, c.c), fam == Family::Monospace ? c.monospace : c.proportional);
    }
  }
}

// A plain button at rest: grey face #3C3C3C, IVORY text, no edge; hovered: #464646, BRASS_LIGHT text,
// grown by 1 point, a 1-px #969696 edge. Read from the draw list.
TEST(Look, PlainButtonAtRestAndHovered) {
  harness::FrameHarness h(1280, 800);
  Response r;
  auto body = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    r = button("Open");
  };
  h.pointer(900, 600);
  in_window(h, body);
  in_window(h, body);
  const ImVec2 probe(r.rect.min.x + 3, r.rect.center().y);  // inside the face, left of the label
  EXPECT_EQ(h.color_at(probe), rgb(0x3C3C3C).packed());
  EXPECT_TRUE(has_vertex_color(h, r.rect.min, r.rect.max, IVORY));
  EXPECT_FALSE(has_vertex_color(h, r.rect.expand(2).min, r.rect.expand(2).max, rgb(0x969696)));
  EXPECT_NEAR(r.rect.height(), text_size(platform::gui::Family::Proportional, 20, "Open").y + 16, 1e-3);

  h.pointer(r.rect.center().x, r.rect.center().y);
  in_window(h, body);
  EXPECT_TRUE(r.hovered);
  EXPECT_EQ(h.color_at(probe), rgb(0x464646).packed());
  const auto faces = of_kind(h, Kind::RectFill);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_TRUE(faces[0]->rect == r.rect.expand(1));  // grown by 1
  EXPECT_TRUE(has_vertex_color(h, r.rect.min, r.rect.max, BRASS_LIGHT));
  EXPECT_TRUE(has_vertex_color(h, r.rect.expand(1.5f).min, r.rect.expand(1.5f).max, rgb(0x969696)));
  const auto strokes = of_kind(h, Kind::RectStroke);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0]->width, 1);
  EXPECT_TRUE(strokes[0]->rect == r.rect.expand(1));
}

}  // namespace
