#include "tests/options_bar/rig.h"

namespace {

using namespace options_rig;

// The decision table: (armed tool, selected kind, record in the snapshot) → row, badge, look.
TEST(OptionsBar, DecisionTable) {
  Rig r;
  auto& a = r.app();
  a.write_one_step(stroke("s1"));
  m::TextData text;
  text.id = "t1";
  text.text = "x";
  a.write_one_step(text);
  auto vemu = stamp<m::VemuStampData>("v1");
  vemu.finger = m::VemuFinger{};
  a.write_one_step(vemu);
  m::AudioData clip;
  clip.id = "a1";
  clip.author = "bo";
  a.write_one_step(clip);
  const std::string vemu_badge = "\u270E VEMU Stamp \u2022 " + std::string(as_str(vemu.finger));
  struct Case {
    T tool;
    std::optional<K> kind;
    std::string id;
    R row;
    std::string badge;
    bool active;
  };
  const Case cases[] = {
      {T::Eraser, K::Text, "t1", R::EraserTip, "\u2702 Eraser Tool", false},
      {T::Text, K::Text, "t1", R::SelectedText, "\u270E Customizing Text", true},
      {T::Mover, K::Text, "t1", R::SelectedText, "\u270E Customizing Text", true},
      {T::Text, K::Text, "gone", R::ArmedText, "T Text Tool", false},
      {T::Mover, K::Barre, "b1", R::MoverTip, "\u2196 Select & Move", false},
      {T::Mover, K::Comment, "c1", R::MoverTip, "\u2196 Select & Move", false},
      {T::Mover, K::VoiceHighlight, "h1", R::MoverTip, "\u2196 Select & Move", false},
      {T::None, K::Stroke, "s1", R::NavigationTip, "\u270B Navigation Mode", false},
      {T::VemuStamp, K::VemuStamp, "missing", R::ArmedStamp, "\U0001F3B8 VEMU Stamp Tool", false},
      {T::VemuStamp, K::VemuStamp, "v1", R::SelectedStamp, vemu_badge, true},
      {T::LhFingering, K::VemuStamp, "v1", R::ArmedStamp, "\U0001F3B8 LH Fingering Tool", false},
      {T::MagicPen, K::Stroke, "s1", R::MagicPen, "", false},
      {T::Pencil, K::Stroke, "s1", R::SelectedStroke, "\u270E Customizing Stroke", true},
      {T::Highlighter, K::Text, "t1", R::SharedArmed, "\u2712 Highlighter Tool", false},
      {T::Pencil, std::nullopt, "", R::SharedArmed, "\u270F Pen Tool", false},
      {T::Comment, std::nullopt, "", R::CommentHint, "\U0001F4AC Comment Tool", false},
      {T::Mover, K::Audio, "a1", R::SelectedAudio, "\U0001F50A Voice Note \u2022 bo", true},
      {T::Fretboard, K::FretboardDiagram, "missing", R::ArmedFretboard, "\u270E Fretboard Diagram", true},
      {T::Fretboard, std::nullopt, "", R::ArmedFretboard, "\U0001F3B8 Fretboard Diagram", false},
      {T::Mover, K::ViolinFingerboard, "not-looked-up", R::ViolinFingerboard, "", true},
      {T::ViolinHarmonic, K::ViolinFingerboard, "x", R::ViolinHarmonic, "", false},
  };
  for (const auto& c : cases) {
    a.current_tool = c.tool;
    r.frame();  // a tool change clears the selection
    if (c.kind)
      r.select(*c.kind, c.id);
    else
      a.selection.reset();
    const auto got = app::choose_options_row(a);
    EXPECT_EQ(got.row, c.row) << int(c.tool) << " " << c.id;
    EXPECT_EQ(got.badge, c.badge) << int(c.tool) << " " << c.id;
    EXPECT_EQ(got.active, c.active) << int(c.tool) << " " << c.id;
    EXPECT_EQ(got.id.has_value(), c.active && c.row != R::ArmedFretboard) << int(c.tool) << " " << c.id;
    if (!c.badge.empty()) {
      r.frames(2);
      EXPECT_TRUE(r.shows(c.badge)) << c.badge;
    }
  }
}

// The tip rolls when the tool or the presence of a selection changes, only while the bar shows.
TEST(OptionsBar, TipRollsOnceAndOnlyWhileShown) {
  Rig r;
  auto& a = r.app();
  a.write_one_step(stroke("s1"));
  a.write_one_step(stroke("s2"));
  a.current_tool = T::Mover;
  r.frame();
  const int base = r.rolls;
  r.select(K::Stroke, "s1");
  r.frames(2);
  EXPECT_EQ(r.rolls, base + 1);  // a first selection
  r.select(K::Stroke, "s2");
  r.frames(2);
  EXPECT_EQ(r.rolls, base + 1);  // another mark
  // Hidden: nothing compared, no height taken; the first shown frame rolls.
  const float with_bar = a.toolbars.top_bars_height;
  a.tools.switches.show_tip_bar = false;
  a.current_tool = T::Eraser;
  r.frame();
  EXPECT_EQ(r.rolls, base + 1);
  EXPECT_FLOAT_EQ(a.toolbars.top_bars_height, with_bar - 42);
  EXPECT_FALSE(r.shows("\u2702 Eraser Tool"));
  a.tools.switches.show_tip_bar = true;
  r.frame();
  EXPECT_EQ(r.rolls, base + 2);
  EXPECT_TRUE(r.shows("\u2702 Eraser Tool"));
  a.read_only = true;
  r.frame();
  EXPECT_FALSE(r.shows("\u2702 Eraser Tool"));
  a.read_only = false;
  a.status.windows.full_screen = true;
  r.frame();
  EXPECT_FALSE(r.shows("\u2702 Eraser Tool"));
}

// The stroke row: under Pencil the pen keys follow the stroke's thickness; under Mover they stay.
// A 30-frame drag 16 ms apart is one undo step.
TEST(OptionsBar, StrokeRowKeysAndOneUndoStep) {
  Rig r;
  auto& a = r.app();
  a.write_one_step(stroke("s1", 2));
  a.live.pen_style = {{0, 0, 255, 255}, 5};
  a.current_tool = T::Mover;
  r.select(K::Stroke, "s1");
  r.frames(2);
  ASSERT_TRUE(r.shows("Thickness"));
  const auto before = r.saved();
  std::vector<float> ts;
  for (int i = 1; i <= 30; ++i) ts.push_back(float(i));
  r.drag("Thickness", 0.0f, ts);
  const float moved = a.sidecar().strokes.at("s1").thickness;
  EXPECT_GT(moved, 15);
  EXPECT_EQ(moved, std::round(moved));  // whole steps from 1
  EXPECT_EQ(a.live.pen_style.thickness, 5);  // Mover: the armed style and the keys stay
  EXPECT_EQ(r.saved()["last_pen_thickness"], before["last_pen_thickness"]);
  // One undo step takes the whole drag back.
  ASSERT_TRUE(a.undo());
  EXPECT_EQ(a.sidecar().strokes.at("s1").thickness, 2);
  EXPECT_EQ(app::read_stored<m::StrokeData>(a, "strokes_map", "s1")->thickness, 2);

  // Under Pencil the moved thickness and the current pen colour are saved.
  a.current_tool = T::Pencil;
  r.select(K::Stroke, "s1");
  r.frames(2);
  ASSERT_TRUE(r.shows("\u270E Customizing Stroke"));
  r.drag("Thickness", 0.0f, {3});  // 1 + 3 / 62 × 39 = 2.9
  EXPECT_EQ(a.sidecar().strokes.at("s1").thickness, 3);
  EXPECT_EQ(a.live.pen_style.thickness, 3);
  const auto j = r.saved();
  EXPECT_EQ(j["last_pen_thickness"], 3.0);
  EXPECT_EQ(j["last_pen_color"], nlohmann::json::array({0, 0, 255, 255}));
}

// The armed highlighter's opacity: the far left shows 10% (alpha 26); 50% stores 128.
TEST(OptionsBar, HighlighterOpacity) {
  Rig r;
  auto& a = r.app();
  a.current_tool = T::Highlighter;
  a.live.highlighter_style.color.a = 200;
  r.frames(2);
  r.drag("Opacity", 30.0f, {-10.0f});
  EXPECT_EQ(a.live.highlighter_style.color.a, 26);
  r.frame();
  EXPECT_TRUE(r.shows("10%"));
  // Steps of 0.01 from 26/255 end at 0.99196, inside the range.
  r.drag("Opacity", 0.0f, {80.0f});
  EXPECT_EQ(a.live.highlighter_style.color.a, 253);
  r.frame();
  EXPECT_TRUE(r.shows("99%"));
  // Armed rows save nothing.
  EXPECT_NE(a.history().config.last_highlighter_color.a, 253);
}

// Which of the six stamp keys each stamp row writes.
TEST(OptionsBar, StampKeyTable) {
  const char* color_keys[] = {"last_vemu_color", "last_lh_color", "last_string_color"};
  const char* size_keys[] = {"last_vemu_size", "last_lh_size", "last_string_size"};
  struct Case {
    T tool;
    std::optional<K> kind;
    std::vector<std::string> changed;  // keys that take the new size (all equal 40 afterwards)
  };
  const std::vector<std::string> sizes = {"last_vemu_size", "last_lh_size", "last_string_size"};
  const Case cases[] = {
      {T::VemuStamp, K::VemuStamp, sizes},
      {T::VemuStamp, std::nullopt, sizes},
      {T::LhFingering, K::LhStamp, {"last_lh_size"}},
      {T::LhFingering, std::nullopt, {"last_lh_size"}},
      {T::StringNumber, K::StringStamp, {"last_string_size"}},
      {T::StringNumber, std::nullopt, {"last_string_size"}},
      {T::Accidental, K::AccidentalStamp, sizes},
      {T::Notation, std::nullopt, sizes},
  };
  for (const auto& c : cases) {
    Rig r;
    auto& a = r.app();
    a.write_one_step(stamp<m::VemuStampData>("v"));
    a.write_one_step(stamp<m::LhStampData>("l"));
    a.write_one_step(stamp<m::StringStampData>("s"));
    a.write_one_step(stamp<m::AccidentalStampData>("x"));
    auto& cfg = a.history().config;
    for (float* f : {&cfg.last_vemu_size, &cfg.last_lh_size, &cfg.last_string_size}) *f = 11;
    for (auto* col : {&cfg.last_vemu_color, &cfg.last_lh_color, &cfg.last_string_color}) *col = {1, 2, 3, 255};
    a.history().save();
    a.markup.stamp_color = {0, 0, 0, 255};
    a.current_tool = c.tool;
    if (c.kind) {
      const std::string id = *c.kind == K::VemuStamp ? "v" : *c.kind == K::LhStamp ? "l" : *c.kind == K::StringStamp ? "s" : "x";
      r.select(*c.kind, id);
    }
    r.frames(2);
    ASSERT_TRUE(r.shows("Size")) << int(c.tool);
    r.drag("Size", 0.0f, {17});  // 10 + 17 / 62 × 110 = 40.2
    const auto j = r.saved();
    for (const char* k : size_keys) {
      const bool expect = std::find(c.changed.begin(), c.changed.end(), k) != c.changed.end();
      EXPECT_EQ(j[k] == 40.0, expect) << int(c.tool) << " " << k << " " << j[k];
    }
    // Colour keys: a selected accidental writes its colour (black) to all three; every other
    // size change leaves the colours alone, except the left-hand and string setters, which
    // write their own colour key with the size.
    for (const char* k : color_keys) {
      const std::string key(k);
      const bool own = (c.tool == T::LhFingering && key == "last_lh_color") ||
                       (c.tool == T::StringNumber && key == "last_string_color") ||
                       (c.kind == K::AccidentalStamp);
      EXPECT_EQ(j[k] == nlohmann::json::array({0, 0, 0, 255}), own) << int(c.tool) << " " << k << " " << j[k];
    }
    EXPECT_EQ(a.markup.stamp_size, 40) << int(c.tool);
  }
}

// The armed stamp row restyles the stamp placed last, and nothing when none was placed.
TEST(OptionsBar, ArmedStampRestylesLastPlaced) {
  Rig r;
  auto& a = r.app();
  a.write_one_step(stamp<m::VemuStampData>("v"));
  a.current_tool = T::VemuStamp;
  r.frames(2);
  const auto sv = a.doc().state_vector();
  r.drag("Size", 0.0f, {17});
  EXPECT_EQ(a.markup.stamp_size, 40);
  EXPECT_EQ(a.doc().state_vector(), sv);  // nothing placed since arming: the document is untouched
  a.last_placed = shared::tools::SelectedItem{K::VemuStamp, "v"};
  r.drag("Size", 0.0f, {11});  // 10 + 11 / 62 × 110 = 29.5
  EXPECT_EQ(a.markup.stamp_size, 30);
  EXPECT_EQ(a.sidecar().vemu_stamps.at("v").size, 30);
}

// The selected text writes both text keys; a peer's NaN size neither crashes nor writes.
TEST(OptionsBar, SelectedTextAndBadInput) {
  Rig r;
  auto& a = r.app();
  m::TextData t;
  t.id = "t1";
  t.text = "hi";
  t.size = 20;
  t.color = {9, 9, 9, 255};
  a.write_one_step(t);
  a.current_tool = T::Text;
  r.select(K::Text, "t1");
  r.frames(2);
  r.drag("Font Size", 0.0f, {21});  // 8 + 21 / 62 × 64 = 29.7
  EXPECT_EQ(a.sidecar().texts.at("t1").size, 30);
  const auto j = r.saved();
  EXPECT_EQ(j["last_text_size"], 30.0);
  EXPECT_EQ(j["last_text_color"], nlohmann::json::array({9, 9, 9, 255}));

  // A NaN size from a peer: shown, not written.
  t.size = std::nanf("");
  t.id = "t2";
  a.write_one_step(t);
  r.select(K::Text, "t2");
  const auto sv = a.doc().state_vector();
  r.frames(3);
  EXPECT_TRUE(r.shows("Font Size"));
  EXPECT_EQ(a.doc().state_vector(), sv);

  // A target deleted by a peer mid-drag: the row falls back, nothing is written back.
  a.write_one_step(stroke("s1"));
  a.current_tool = T::Mover;
  r.select(K::Stroke, "s1");
  r.frames(2);
  const ImVec2 p0 = r.rail_at("Thickness", 0.0f);
  r.h.pointer(p0.x, p0.y);
  r.frame();
  r.h.button(0, true);
  r.frame();
  {
    auto txn = app::open_write(a.doc());
    txn.remove(*a.doc().get_map("strokes_map"), "s1");
    txn.commit();
  }
  a.sidecar().strokes.erase("s1");
  r.h.pointer(p0.x + 30, p0.y);
  r.frame();
  r.h.button(0, false);
  r.frame();
  EXPECT_FALSE(app::read_stored<m::StrokeData>(a, "strokes_map", "s1"));
  EXPECT_FALSE(a.sidecar().strokes.contains("s1"));
  EXPECT_TRUE(r.shows("\u2196 Select & Move"));
}

}  // namespace
