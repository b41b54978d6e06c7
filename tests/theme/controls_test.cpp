/*
 * Checks the look and the behaviour of the themed controls: buttons, chips, icon buttons, text
 * fields, badges and spaced-out headings. A control is drawn at a fixed place in a harness window,
 * and the test compares the returned Response (its rectangle and its hovered, held and clicked
 * flags) with the shapes recorded for the last frame. Colours, radii and sizes are compared with
 * the theme's exact values, so a deliberate change of the look has to be made here too. Input
 * takes effect in later frames, which is why many checks come after several draws.
 */
#include <gtest/gtest.h>

#include "client/theme/controls.h"
#include "client/theme/style.h"
#include "tests/theme/theme_fixture.h"

namespace {

using namespace client::theme;
using namespace theme_test;
using platform::gui::Family;

// Finds the first run whose text is exactly s, or null. The pointer leads into the harness's
// recorded shapes, so read it before the next frame is drawn.
const RecordedShape* text_run(const harness::FrameHarness& h, std::string_view s) {
  for (const auto& x : h.shapes())
    if (x.kind == Kind::Text && x.text == s) return &x;
  return nullptr;
}

// Draws `body` at (100, 100) twice (so the window is hoverable), first with the pointer away, then
// with the pointer at `over` when given.
template <class F>
void draw(harness::FrameHarness& h, F&& body, std::optional<ImVec2> over = std::nullopt) {
  // The cursor is set anew in each frame, so the control's top left corner stays at (100, 100) and
  // the expected coordinates can be worked out from there.
  auto b = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    body();
  };
  h.pointer(990, 690);
  in_window(h, b);
  if (over) h.pointer(over->x, over->y);
  in_window(h, b);
}

TEST(Controls, Primary) {
  {
    harness::FrameHarness h;
    const float label_w = text_size(Family::Proportional, 16, "Join").x;
    Response r;
    draw(h, [&] { r = primary("Join", ImVec2(0, 0)); });
    // A size of 0 × 0 asks for the natural size: the label's width plus 48, and a height of 44.
    EXPECT_NEAR(r.rect.width(), label_w + 48, 1e-3);
    EXPECT_NEAR(r.rect.height(), 44, 1e-3);
    EXPECT_TRUE(of_kind(h, Kind::Shadow).empty());  // no glow at rest
    const auto* m = of_kind(h, Kind::Mesh).at(0);
    EXPECT_EQ(m->colors.front(), BRASS_LIGHT);
    EXPECT_EQ(m->colors.back(), rgb(0xB4763A));
    EXPECT_EQ(text_run(h, "Join")->color, INK);
  }
  {
    harness::FrameHarness h;  // fully hovered: 0.12 s under the pointer
    Response r;
    auto body = [&] { r = primary("Join", ImVec2(0, 0)); };
    draw(h, body, ImVec2(110, 110));
    // The hover look fades in over time, so more frames are drawn until it is complete. Halfway
    // through, the exact colours below would not match.
    for (int i = 0; i < 8; ++i)
      in_window(h, [&] {
        ImGui::SetCursorScreenPos(ImVec2(100, 100));
        body();
      });
    ASSERT_TRUE(r.hovered);
    const auto glow = of_kind(h, Kind::Shadow);
    ASSERT_EQ(glow.size(), 1u);
    EXPECT_EQ(glow[0]->fill, with_alpha(GOLD, 70));
    EXPECT_FLOAT_EQ(glow[0]->blur, 18);
    EXPECT_TRUE(near(glow[0]->offset, ImVec2(0, 2)));
    const auto* m = of_kind(h, Kind::Mesh).at(0);
    EXPECT_EQ(m->colors.front(), rgb(0xF6C170));
    EXPECT_EQ(m->colors.back(), rgb(0xC68F4E));
    EXPECT_EQ(of_kind(h, Kind::RectStroke).at(0)->color, rgba(0x76, 0x76, 0x76, 56));
  }
  harness::FrameHarness h;
  Response r;
  // A size that is larger than the natural one is taken as given.
  draw(h, [&] { r = primary("Join", ImVec2(300, 50)); });
  EXPECT_TRUE(near(ImVec2(r.rect.width(), r.rect.height()), ImVec2(300, 50)));
}

TEST(Controls, ChipsAndSkins) {
  struct Case {
    bool on;
    Color text, fill, stroke;
  };
  for (const Case& c : {Case{false, MUTED, WELL, EDGE}, Case{true, INK, BRASS, BRASS_LIGHT}}) {
    SCOPED_TRACE(c.on);
    harness::FrameHarness h;
    Response r;
    draw(h, [&] { r = toggle_chip_sized("Mine", c.on, ImVec2(0, 0)); });
    EXPECT_EQ(text_run(h, "Mine")->color, c.text);
    EXPECT_EQ(text_run(h, "Mine")->size, 13);
    EXPECT_EQ(of_kind(h, Kind::RectFill).at(0)->fill, c.fill);
    EXPECT_EQ(of_kind(h, Kind::RectStroke).at(0)->color, c.stroke);
    EXPECT_FLOAT_EQ(of_kind(h, Kind::RectFill).at(0)->radius, 17);
    EXPECT_NEAR(r.rect.height(), text_size(Family::Proportional, 13, "Mine").y + 16, 1e-3);  // 0 × 0: label + padding
    Response r2;
    draw(h, [&] { r2 = toggle_chip("Mine", c.on); });
    // Without a size argument the chip is 34 high, where the sized one above took its height from
    // the label.
    EXPECT_NEAR(r2.rect.height(), 34, 1e-3);
  }
  // Skinned buttons: radius 18, at least 44 high; hovered or pressed they grow by 1, colours unchanged.
  harness::FrameHarness h;
  Response r;
  draw(h, [&] { r = add(secondary_button("Cancel")); }, ImVec2(105, 105));
  EXPECT_NEAR(r.rect.height(), 44, 1e-3);
  const auto* fill = of_kind(h, Kind::RectFill).at(0);
  EXPECT_EQ(fill->fill, WELL);
  EXPECT_FLOAT_EQ(fill->radius, 18);
  // Only the painted fill grows by 1 on each side. The response keeps its rectangle, so hovering
  // does not shift the layout around the button.
  EXPECT_TRUE(fill->rect == r.rect.expand(1));
  EXPECT_EQ(text_run(h, "Cancel")->color, IVORY);
  EXPECT_EQ(text_run(h, "Cancel")->size, 15);
  // A link: brass text, no frame; an empty label paints nothing but keeps its size and clicks.
  draw(h, [&] { r = add(link_button("Forgot?")); });
  EXPECT_TRUE(of_kind(h, Kind::RectFill).empty());
  EXPECT_EQ(text_run(h, "Forgot?")->color, BRASS);
  draw(h, [&] { r = add(quiet_button_sized("", ImVec2(80, 30))); });
  EXPECT_TRUE(of_kind(h, Kind::Text).empty());
  EXPECT_NEAR(r.rect.width(), 80, 1e-3);
  // A click is reported in a single frame, so the results of the three frames are joined with "or"
  // instead of reading the last one.
  bool clicked = false;
  h.click(110, 110);
  for (int i = 0; i < 3; ++i)
    in_window(h, [&] {
      ImGui::SetCursorScreenPos(ImVec2(100, 100));
      clicked |= add(quiet_button_sized("", ImVec2(80, 30))).clicked;
    });
  EXPECT_TRUE(clicked);
}

// Two buttons with one label keep apart; a disabled one senses nothing and is faded.
TEST(Controls, SameLabelsAndDisabled) {
  harness::FrameHarness h;
  Response a, b, off;
  int clicks_a = 0, clicks_b = 0, clicks_off = 0;
  auto body = [&] {
    a = button("Open");
    b = button("Open");
    off = add(plain_button("Later"), false);
    clicks_a += a.clicked, clicks_b += b.clicked, clicks_off += off.clicked;
  };
  // The first frames give the buttons their rectangles, which the clicks below aim at.
  in_window(h, body);
  in_window(h, body);
  EXPECT_NE(a.id, b.id);
  // The second "Open" and the disabled button are clicked, the first "Open" is not. If the two
  // shared an id because of their label, clicks_a or clicks_b would come out wrong.
  for (const Response* r : {&b, &off}) {
    h.click(r->rect.center().x, r->rect.center().y);
    for (int i = 0; i < 3; ++i) in_window(h, body);
  }
  EXPECT_EQ(clicks_a, 0);
  EXPECT_EQ(clicks_b, 1);
  EXPECT_EQ(clicks_off, 0);
  EXPECT_FALSE(off.enabled);
  EXPECT_LT(text_run(h, "Later")->opacity, 1);
}

TEST(Controls, IconButtons) {
  struct Case {
    bool hovered;
    Color icon, edge;
  };
  for (const Case& c : {Case{false, IVORY, WELL_EDGE}, Case{true, BRASS_LIGHT, EDGE}}) {
    SCOPED_TRACE(c.hovered);
    harness::FrameHarness h;
    Response r;
    // (117, 117) is the centre of the button: 100 + 34 / 2.
    draw(h, [&] { r = icon_button_sized(icon_close, IVORY, 34); }, c.hovered ? std::optional(ImVec2(117, 117)) : std::nullopt);
    EXPECT_EQ(r.hovered, c.hovered);
    EXPECT_TRUE(near(ImVec2(r.rect.width(), r.rect.height()), ImVec2(34, 34)));
    EXPECT_EQ(of_kind(h, Kind::RectFill).at(0)->fill, WELL);
    EXPECT_FLOAT_EQ(of_kind(h, Kind::RectFill).at(0)->radius, 17);
    EXPECT_EQ(of_kind(h, Kind::RectStroke).at(0)->color, c.edge);
    const auto segs = of_kind(h, Kind::Segment);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0]->color, c.icon);
    // The 14.28-point icon box: close's inset of 0.32 × 14.28 = 4.57, fixed width 1.4.
    const float box0 = 100 + 0.29f * 34;
    EXPECT_NEAR(segs[0]->points[0].x, box0 + 0.32f * 14.28f, 1e-3);
    EXPECT_FLOAT_EQ(segs[0]->width, 1.4f);
  }
  // The brass icon button held: drawn at 97 % about its centre, the response stays 42 × 38.
  harness::FrameHarness h;
  Response r;
  auto body = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    r = brass_icon_button(icon_jump);
  };
  // The pointer is over the button for two frames before the press, so the button is already
  // hovered when it goes down.
  h.pointer(120, 119);
  in_window(h, body);
  in_window(h, body);
  h.button(0, true);
  in_window(h, body);
  in_window(h, body);
  ASSERT_TRUE(r.held);
  EXPECT_TRUE(near(ImVec2(r.rect.width(), r.rect.height()), ImVec2(42, 38)));
  const auto* face = of_kind(h, Kind::RectFill).at(0);
  EXPECT_EQ(face->fill, BRASS_LIGHT);
  // 42 × 0.97 = 40.74 wide and 38 × 0.97 = 36.86 high, around the same centre. The response stays
  // at full size, so the area that takes the release does not shrink under the pointer.
  EXPECT_NEAR(face->rect.width(), 42 * 0.97f, 1e-3);
  EXPECT_NEAR(face->rect.height(), 38 * 0.97f, 1e-3);
  EXPECT_TRUE(near(face->rect.center(), r.rect.center()));
  EXPECT_EQ(of_kind(h, Kind::RectStroke).at(0)->color, BRASS);
  const auto* hl = of_kind(h, Kind::Mesh).at(0);
  EXPECT_EQ(hl->colors[2], rgba(0xFF, 0xF6, 0xE7, 200));
  EXPECT_EQ(of_kind(h, Kind::Segment).at(0)->color, rgb(0x1E1B18));
  h.button(0, false);
}

TEST(Controls, ProviderButtonAndLogo) {
  harness::FrameHarness h;
  std::optional<platform::gui::TextureHandle> logo;
  Response r;
  // The body runs in two frames and asks for the logo in both, so a logo decoded anew on each call
  // would leave more than one live texture.
  draw(h, [&] {
    logo = apple_logo();
    r = provider_button(logo ? &*logo : nullptr, "", SKIN_SECONDARY);
  });
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->width(), 128u);
  EXPECT_EQ(logo->height(), 128u);
  // Decoded once per context: one live texture named as the look names it.
  ASSERT_EQ(h.textures().live().size(), 1u);
  EXPECT_EQ(h.textures().live().begin()->second.name, "vemu_apple_logo");
  EXPECT_TRUE(near(ImVec2(r.rect.width(), r.rect.height()), ImVec2(320, 44)));
  const auto imgs = of_kind(h, Kind::Image);
  ASSERT_EQ(imgs.size(), 1u);
  // With an empty label the centred content is 27 wide, the logo's 17 and 10 more, so it starts 27
  // / 2 = 13.5 left of the centre.
  EXPECT_NEAR(imgs[0]->rect.min.x, r.rect.center().x - 13.5f, 1e-3);
  EXPECT_NEAR(imgs[0]->rect.width(), 17, 1e-3);
  EXPECT_NEAR(imgs[0]->rect.min.y, r.rect.center().y - 9.5f, 1e-3);
  EXPECT_EQ(imgs[0]->color, IVORY);
  // Without a logo the label alone is centred.
  draw(h, [&] { r = provider_button(nullptr, "Sign in", SKIN_SECONDARY); });
  const auto* t = text_run(h, "Sign in");
  EXPECT_NEAR((t->rect.min.x + t->rect.max.x) / 2, r.rect.center().x, 1e-3);
}

TEST(Controls, FieldsAndBadges) {
  harness::FrameHarness h;
  std::string text;
  // The edit only points to the text, so the string must outlive it. Both fields below share this
  // buffer and differ by their ids.
  TextEdit edit{.id = "##email", .text = &text, .hint = hint("E-mail")};
  Response f, fi, badge;
  draw(h, [&] {
    f = field(edit, 260);
    TextEdit search{.id = "##search", .text = &text, .hint = hint("Search")};
    fi = field_with_icon(search, 200);
    badge = count_badge_tinted("12 pages", BRASS);
  });
  EXPECT_TRUE(near(ImVec2(f.rect.width(), f.rect.height()), ImVec2(260, 44)));
  EXPECT_NEAR(fi.rect.height(), 44, 1e-3);
  EXPECT_EQ(hint("x").color, MUTED);
  EXPECT_EQ(hint("x").size, 15);
  // The magnifier: centred 17 right of the field's left edge in a 15-point square, in MUTED.
  const auto* lens = of_kind(h, Kind::Circle).at(0);
  // The circle lies 0.18 × 0.3 × 15 = 0.81 left of the square's centre, that is 16.19 from the
  // field's left edge.
  EXPECT_NEAR(lens->center.x, fi.rect.min.x + 17 - 0.18f * 0.3f * 15, 1e-3);
  EXPECT_EQ(lens->color, MUTED);
  // Typing reaches the buffer; the focused field is outlined in INK.
  auto one = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    f = field(edit, 260);
  };
  h.click(f.rect.center().x, f.rect.center().y);
  // The click needs these frames to give the field the focus; text typed before that would not
  // reach the buffer.
  for (int i = 0; i < 3; ++i) in_window(h, one);
  h.type("ab");
  in_window(h, one);
  in_window(h, one);
  EXPECT_EQ(text, "ab");
  EXPECT_TRUE(has_vertex_color(h, f.rect.min, f.rect.max, INK));

  const ImVec2 ts = text_size(Family::Proportional, 11, "12 pages");
  // The badge adds 16 to the label's width and 6 to its height.
  EXPECT_TRUE(near(ImVec2(badge.rect.width(), badge.rect.height()), ImVec2(ts.x + 16, ts.y + 6)));
}

TEST(Controls, TrackedAndEyebrow) {
  const std::string thin = "\u2009";
  struct Case {
    std::string_view in, tracked;
  };
  // The thin space goes between characters and not after the last one, so a single letter and an
  // empty string stay as they are. The last case has characters of several bytes, which must not
  // be split.
  const Case cases[] = {{"ab", "a\u2009b"}, {"a", "a"}, {"", ""}, {"\u0645\u266D", "\u0645\u2009\u266D"}};
  for (const auto& c : cases) EXPECT_EQ(tracked(c.in), c.tracked);
  // Full upper-casing: one character may become several.
  EXPECT_EQ(upper_case("keyboard"), "KEYBOARD");
  EXPECT_EQ(upper_case("stra\u00DFe"), "STRASSE");
  EXPECT_EQ(upper_case("\u0149"), "\u02BCN");
  EXPECT_EQ(upper_case("\uFB03"), "FFI");

  harness::FrameHarness h;
  draw(h, [&] { eyebrow("stra\u00DFe"); });
  // Upper-casing comes before spacing: the sharp s first becomes two letters, which then get a
  // thin space between them like the others.
  const auto* t = text_run(h, "S" + thin + "T" + thin + "R" + thin + "A" + thin + "S" + thin + "S" + thin + "E");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->color, BRASS);
  EXPECT_EQ(t->size, 11);
  draw(h, [&] { eyebrow("KEYBOARD"); });
  const auto runs = h.texts("K");
  ASSERT_EQ(runs.size(), 1u);
  size_t spaces = 0;
  for (size_t p = runs[0]->text.find(thin); p != std::string::npos; p = runs[0]->text.find(thin, p + 1)) ++spaces;
  // Eight letters have seven gaps. The label is painted as one run, which is why searching for "K"
  // finds all of it.
  EXPECT_EQ(spaces, 7u);
}

}  // namespace
