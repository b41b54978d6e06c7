#include <imgui.h>

#include "client/theme/layout.h"
#include "client/tools/string_tools.h"
#include "client/ui/options/violin_rows.h"
#include "client/ui/options/widgets.h"
#include "shared/messages/messages.h"
#include "client/audio/wav.h"
#include "tests/options_bar/rig.h"

namespace {

using namespace options_rig;
namespace op = client::ui::options;
namespace th = client::theme;
namespace vn = shared::violin;
namespace mr = shared::metric_ruler;
namespace msg = shared::messages;

// One widget call per frame in a plain window, for the widget table.
struct WidgetRig {
  FrameHarness h{1200, 200};
  void frame(const std::function<void()>& body) {
    h.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 60));
      ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoDecoration);
      th::control_row(32, [&] {
        op::Flow line(6);
        body();
      });
      ImGui::End();
    });
  }
  const th::RecordedShape* text(std::string_view t) const {
    for (const auto* s : h.texts(t))
      if (s->text == t) return s;
    return nullptr;
  }
  int selected_segments() const {
    int n = 0;
    for (const auto& s : h.shapes())
      if (s.kind == th::RecordedShape::Kind::RectFill && s.fill == th::rgb(0x4A3A20)) ++n;
    return n;
  }
  // Clicks the text and runs the widget for the click's frames; true when `body` reported on any.
  template <class F>
  bool click(std::string_view t, F&& body) {
    const auto* s = text(t);
    EXPECT_NE(s, nullptr) << t;
    if (!s) return false;
    const ImVec2 c = s->rect.center();
    h.click(c.x, c.y);
    bool got = false;
    for (int i = 0; i < 3; ++i) frame([&] { got |= body(); });
    return got;
  }
};

TEST(OptionWidgets, Table) {
  WidgetRig w;
  // Slider texts: no decimals; percent half away from zero, negative 0%.
  float v = 12.0f;
  w.frame([&] { op::draw_slider("A", v, 6, 36); });
  EXPECT_NE(w.text("12"), nullptr);
  for (auto [value, shown] : {std::pair{0.25f, "25%"}, {0.125f, "13%"}, {-0.5f, "0%"}}) {
    float p = value;
    w.frame([&] { op::draw_slider_pct("B", p, 0, 1); });
    EXPECT_NE(w.text(shown), nullptr) << shown;
  }
  // Articulations: exact matches only.
  for (auto [current, selected] : {std::pair{"h", 0}, {"X", 0}, {"", 1}, {"H", 1}}) {
    w.frame([&] { op::draw_articulations(current); });
    EXPECT_EQ(w.selected_segments(), selected) << current;
  }
  w.frame([&] { op::draw_articulations(""); });
  EXPECT_TRUE(w.click("P", [&] { return op::draw_articulations("").value_or("") == "P"; }));
  // Barre chips: "1/2" turns no fraction on; a click on the chip already on still answers.
  std::optional<std::pair<std::string, std::string>> picked;
  w.frame([&] { picked = op::draw_barre_options("1/2", "B"); });
  const auto* third = w.text("\u2153");
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(w.click("\u2153", [&] {
    auto r = op::draw_barre_options("\u2153", "B");
    if (r) picked = r;
    return r.has_value();
  }));
  EXPECT_EQ(picked, (std::pair<std::string, std::string>{"\u2153", "B"}));
  // Voice buttons: 0 and 4 select none (a selected one is filled in its voice colour).
  for (uint8_t voice : {uint8_t(0), uint8_t(4), uint8_t(2)}) {
    w.frame([&] { op::draw_voice_swatches(voice); });
    int filled = 0;
    for (const auto& s : w.h.shapes())
      if (s.kind == th::RecordedShape::Kind::RectFill &&
          (s.fill == th::rgb(0xFF6B6B) || s.fill == th::rgb(0x4D96FF) || s.fill == th::rgb(0xFFD93D)))
        ++filled;
    EXPECT_EQ(filled, voice == 2 ? 1 : 0) << int(voice);
  }
  // The tip: a click on the text or on the die asks for another; a hover does not.
  auto tip = [&] { return op::draw_tip("Badge", 0xDCBE8C, "A tip to read"); };
  w.frame([&] { tip(); });
  const auto* t = w.text("A tip to read");
  ASSERT_NE(t, nullptr);
  w.h.pointer(t->rect.center().x, t->rect.center().y);
  bool hovered_only = false;
  for (int i = 0; i < 3; ++i) w.frame([&] { hovered_only |= tip(); });
  EXPECT_FALSE(hovered_only);
  EXPECT_TRUE(w.click("A tip to read", tip));
  EXPECT_TRUE(w.click("\U0001F3B2", tip));
}

TEST(OptionWidgets, OneDropDownOpenAtATime) {
  WidgetRig w;
  const std::vector<op::DropdownOption> a = {{"alpha one", false}, {"alpha two", true}};
  const std::vector<op::DropdownOption> b = {{"beta one", false}, {"beta two", false}};
  std::optional<size_t> got_a, got_b;
  auto body = [&] {
    got_a = op::segment_dropdown("a", "A \u23F7", false, a);
    got_b = op::segment_dropdown("b", "B \u23F7", false, b);
    return got_a.has_value() || got_b.has_value();
  };
  w.frame([&] { body(); });
  EXPECT_EQ(w.text("alpha one"), nullptr);
  w.click("A \u23F7", body);
  w.frame([&] { body(); });
  EXPECT_NE(w.text("alpha one"), nullptr);
  w.click("A \u23F7", body);  // the second click closes it
  w.frame([&] { body(); });
  EXPECT_EQ(w.text("alpha one"), nullptr);
  w.click("A \u23F7", body);
  w.click("B \u23F7", body);  // opening the second closes the first
  w.frame([&] { body(); });
  EXPECT_EQ(w.text("alpha one"), nullptr);
  ASSERT_NE(w.text("beta two"), nullptr);
  std::optional<size_t> chosen;
  w.click("beta two", [&] {
    body();
    if (got_b) chosen = got_b;
    return got_b.has_value();
  });
  EXPECT_EQ(chosen, 1u);
  w.frame([&] { body(); });
  EXPECT_FALSE(got_b);  // only in the frame it was chosen
  EXPECT_EQ(w.text("beta two"), nullptr);
}

// Cycles and labels of the violin, fretboard, ruler and piano guide rows.
TEST(OptionRows, CyclesAndLabels) {
  Rig r;
  auto& a = r.app();
  // Harmonic strings: A → E (76) → G (55); the artificial pitch stops at 96 and 55.
  vn::ViolinHarmonicData h;
  h.id = "harm";
  h.author = "ana";
  h.stopped_pitch = 69;
  client::app::write_violin_harmonic(a, h);
  a.current_tool = T::ViolinHarmonic;
  r.select(K::ViolinHarmonic, "harm");
  r.frames(2);
  ASSERT_TRUE(r.click("String: A"));
  EXPECT_EQ(client::app::stored_violin_harmonic(a, "harm")->stopped_pitch, 76);
  ASSERT_TRUE(r.click("String: E"));
  EXPECT_EQ(client::app::stored_violin_harmonic(a, "harm")->stopped_pitch, 55);
  EXPECT_TRUE(r.shows("String: G"));
  h.id = "art";
  h.harmonic_type = vn::HarmonicType::Artificial;
  h.stopped_pitch = 96;
  client::app::write_violin_harmonic(a, h);
  r.select(K::ViolinHarmonic, "art");
  r.frames(2);
  EXPECT_TRUE(r.shows("C7"));
  auto sv = a.doc().state_vector();
  ASSERT_TRUE(r.click("\u203A"));
  EXPECT_EQ(a.doc().state_vector(), sv);  // at 96: nothing written
  EXPECT_EQ(r.saved()["last_violin_harmonic_style"]["stopped_pitch"], 96);
  // Touch intervals cycle and stay highlighted.
  for (const char* next : {"Touch 5th", "Touch 4th", "Touch M3", "Touch 8ve"}) {
    const auto shown = r.h.texts("Touch ");
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(r.segment_on(shown[0]->text));
    ASSERT_TRUE(r.click(shown[0]->text));
    EXPECT_TRUE(r.shows(next)) << next;
  }

  // Fingerboard scale: 100% → 120% → 150% → 60%; "Edit Grid ⏷" disabled without a target.
  a.current_tool = T::ViolinFingerboard;
  r.frames(2);
  EXPECT_TRUE(r.shows("Edit Grid \u23F7"));
  for (const char* next : {"Scale: 120%", "Scale: 150%", "Scale: 60%"}) {
    const auto shown = r.h.texts("Scale: ");
    ASSERT_FALSE(shown.empty());
    ASSERT_TRUE(r.click(shown[0]->text));
    EXPECT_TRUE(r.shows(next)) << next;
  }
  client::app::strings(a).fingerboard_scale = 0.79f;
  r.frame();
  ASSERT_TRUE(r.click("Scale: 79%"));
  EXPECT_TRUE(r.shows("Scale: 80%"));

  // Fingers and ticks.
  EXPECT_EQ(op::finger_text(op::next_finger(uint8_t(7))), "\u2013");
  std::optional<uint8_t> f;
  std::string seen;
  for (int i = 0; i < 6; ++i) seen += op::finger_text(f = op::next_finger(f));
  EXPECT_EQ(seen, "01234\u2013");
  a.current_tool = T::ViolinBowRuler;
  r.frames(2);
  client::app::strings(a).guide_style.subdivisions = 8;
  r.frame();
  ASSERT_TRUE(r.click("+"));
  EXPECT_EQ(client::app::strings(a).guide_style.subdivisions, 8);
  client::app::strings(a).guide_style.subdivisions = 7;
  r.frame();
  ASSERT_TRUE(r.click("+"));
  EXPECT_EQ(client::app::strings(a).guide_style.subdivisions, 8);

  // Metric ruler labels: a 7:5 polyrhythm marks no ratio; the badge's spaces go.
  a.current_tool = T::MetricRuler;
  r.frames(2);
  auto& st = client::app::strings(a);
  st.ruler_config.polyrhythm = mr::PolyrhythmRatio{7, 5};
  st.ruler_config.modulation_badge = "\u2669 = \u266A.";
  r.frame();
  ASSERT_TRUE(r.click("Poly 7:5 \u23F7"));
  for (const char* ratio : {"Off", "3:2", "4:3", "5:4", "3:4", "2:3"}) EXPECT_FALSE(r.segment_on(ratio)) << ratio;
  ASSERT_TRUE(r.click("\u2669=\u266A. \u23F7"));
  EXPECT_TRUE(r.segment_on("\u2669 = \u266A."));
  EXPECT_FALSE(r.segment_on("None"));

  // Pedal-line titles follow the half pedal from the next frame.
  a.current_tool = T::PianoPedalLine;
  r.frames(2);
  EXPECT_TRUE(r.shows("_/\\_ Pedal Line \u00B7 Ped."));
  ASSERT_TRUE(r.click("\u00BD Half pedal"));
  EXPECT_TRUE(r.shows("_/\\_ Pedal Line \u00B7 Ped. \u00BD"));

  // Fret: the slider's ends store 1 and 19.
  a.current_tool = T::Fretboard;
  r.frames(2);
  r.drag("Fret", 20, {-30});
  EXPECT_EQ(a.markup.fretboard_style.starting_fret, 1);
  r.drag("Fret", 20, {90});
  EXPECT_EQ(a.markup.fretboard_style.starting_fret, 19);
}

// Targets: a tool change forgets the last placed stamp; another kind selected blocks the violin
// stamp fallback but not the violin guide's; barre labels follow the armed fraction and prefix.
TEST(OptionRows, Targets) {
  Rig r;
  auto& a = r.app();
  a.write_one_step(stroke("s1"));
  auto vs = vn::make_stamp("vs", "ana", 0, {0.5f, 0.5f}, vn::ViolinSymbol::Pos3, {0, 0, 0, 255}, 20);
  client::app::write_violin_stamp(a, vs);
  a.current_tool = T::ViolinPosition;
  r.frames(2);
  a.last_placed = shared::tools::SelectedItem{K::ViolinStamp, "vs"};
  r.frame();
  ASSERT_TRUE(r.click("IV\u00AA"));
  EXPECT_EQ(a.sidecar().violin_stamps.at("vs").symbol, vn::ViolinSymbol::Pos4);
  // Another kind selected: the symbol is armed, the stamp stays.
  r.select(K::Stroke, "s1");
  r.frame();
  ASSERT_TRUE(r.click("V\u00AA"));
  EXPECT_EQ(a.sidecar().violin_stamps.at("vs").symbol, vn::ViolinSymbol::Pos4);
  EXPECT_EQ(client::app::armed_violin_symbol(a, vn::ViolinStampFamily::Position), vn::ViolinSymbol::Pos5);
  // A tool change clears the last placed stamp: nothing is restyled.
  a.selection.reset();
  a.current_tool = T::ViolinBow;
  r.frames(2);
  a.current_tool = T::ViolinPosition;
  r.frames(2);
  const auto sv = a.doc().state_vector();
  r.drag("Size", 0, {17});
  EXPECT_EQ(a.markup.stamp_size, 40);
  EXPECT_EQ(a.doc().state_vector(), sv);

  // The guide's fallback is not blocked by another kind selected.
  vn::ViolinGuideData g;
  g.id = "g1";
  g.author = "ana";
  g.kind = vn::ViolinGuideKind::Shift;
  a.current_tool = T::ViolinShift;
  r.frames(2);
  client::app::write_violin_guide(a, g);
  a.markup.targets.violin_guide = "g1";
  r.select(K::Stroke, "s1");
  r.frames(2);
  ASSERT_TRUE(r.click("Solid"));
  EXPECT_EQ(a.sidecar().violin_guides.at("g1").style.line_style, vn::ShiftLineStyle::Solid);
  // The same choice again: saved, not written.
  const auto sv2 = a.doc().state_vector();
  ASSERT_TRUE(r.click("Solid"));
  EXPECT_EQ(a.doc().state_vector(), sv2);

  // Barre labels: ½ and B re-label C.VII to ½B.VII; "x" stays; with the Magic Pen armed its own
  // barre is re-labelled, not the barre selected.
  struct BarreCase {
    T tool;
    const char* label;
    const char* after;
  };
  for (const auto& c : {BarreCase{T::Barre, "C.VII", "\u00BDB.VII"}, BarreCase{T::Barre, "x", "x"},
                        BarreCase{T::MagicPen, "C.III", "\u00BDB.III"}}) {
    auto barre = [&](std::string id, std::string label) {
      m::BarreData b;
      b.id = std::move(id);
      b.author = "ana";
      b.label = std::move(label);
      b.color = {255, 0, 0, 255};
      b.thickness = 2;
      a.write_one_step(b);
      return b.id;
    };
    const std::string id = barre(std::string("b-") + c.label, c.label);
    const std::string other = barre(std::string("other-") + c.label, "C.V");
    a.current_tool = c.tool;
    r.frames(2);
    a.live.barre_style.fraction = "\u00BD";
    a.live.barre_style.prefix = "C";
    if (c.tool == T::MagicPen) a.markup.magic_pen_placed = shared::tools::SelectedItem{K::Barre, id};
    r.select(K::Barre, c.tool == T::MagicPen ? other : id);
    r.frames(2);
    ASSERT_TRUE(r.click("B")) << c.label;
    EXPECT_EQ(a.sidecar().barres.at(id).label, c.after) << c.label;
    EXPECT_EQ(a.sidecar().barres.at(other).label, "C.V") << c.label;
    EXPECT_EQ(r.saved()["last_barre_prefix"], "B");
  }
}

// Piano rows: the keyboard's fallback survives another kind selected; the scale cycles; the pedal
// badge; a selected harmony mark's voice cycles and is written; a selected stamp's colour shows.
TEST(OptionRows, PianoRows) {
  Rig r;
  auto& a = r.app();
  namespace pn = shared::piano;
  a.write_one_step(stroke("s1"));
  a.current_tool = T::PianoKeyboard;
  r.frames(2);
  pn::PianoKeyboardData kb;
  kb.id = "kb1";
  kb.author = "ana";
  kb.scale = 1.0f;
  a.write_one_step(kb);
  r.frame();
  EXPECT_TRUE(r.shows("Edit Keys \u23F7"));
  a.markup.remembered_keyboard = "kb1";
  r.select(K::Stroke, "s1");
  r.frames(2);
  ASSERT_TRUE(r.click("Scale: 100%"));
  EXPECT_FLOAT_EQ(a.sidecar().piano_keyboards.at("kb1").scale, 1.2f);
  for (const char* next : {"Scale: 150%", "Scale: 60%", "Scale: 80%", "Scale: 100%"}) {
    const auto shown = r.h.texts("Scale: ");
    ASSERT_FALSE(shown.empty());
    ASSERT_TRUE(r.click(shown[0]->text));
    EXPECT_TRUE(r.shows(next)) << next;
  }
  EXPECT_EQ(r.saved()["last_piano_keyboard_scale"], 1.0);

  // The pedal tool's badge and no editorial segment.
  a.current_tool = T::PianoPedal;
  a.markup.piano.pedal = pn::PianoSymbol::UnaCorda;
  r.frames(2);
  EXPECT_TRUE(r.shows("Ped. Pedal \u00B7 U.C."));
  EXPECT_FALSE(r.shows("( )"));

  // A harmony mark's voice: S → A, written, and armed for the next mark.
  pn::PianoMarkData hm;
  hm.id = "pm1";
  hm.author = "ana";
  pn::HarmonyMark harmony;
  harmony.voice = pn::VoiceBalance::Soprano;
  hm.mark = pn::HarmonyVariant{harmony};
  hm.color = {0, 0, 0, 255};
  hm.size = 40;
  a.current_tool = T::PianoHarmony;
  r.frames(2);
  a.write_one_step(hm);
  r.select(K::PianoMark, "pm1");
  r.frames(2);
  ASSERT_TRUE(r.click("Voice S"));
  const auto& stored = a.sidecar().piano_marks.at("pm1");
  ASSERT_TRUE(std::holds_alternative<pn::HarmonyVariant>(stored.mark));
  EXPECT_EQ(std::get<pn::HarmonyVariant>(stored.mark).harmony.voice, pn::VoiceBalance::Alto);
  EXPECT_EQ(a.markup.stamp_size, 40);  // the shared stamp size follows the selected mark
}

// In a room: a restyle frame sends one update at the frame's end; the voice restyle sends its own
// at once; an unchanged choice sends nothing.
TEST(OptionRows, RoomUpdates) {
  Rig r;
  auto& a = r.app();
  a.mode.value = app::AppMode::Room{"ROOM1", {}};
  auto [tx, rx] = shared::channel<msg::MessagePayload>();
  a.room_sync.outgoing = tx;
  auto updates = [&rx = rx] {
    int n = 0;
    msg::MessagePayload mp;
    while (rx.try_recv(mp) == shared::RecvStatus::Value)
      if (std::holds_alternative<msg::SyncUpdate>(mp)) ++n;
    return n;
  };
  a.write_one_step(stroke("s1", 2));
  m::VoiceHighlightData vh;
  vh.id = "v1";
  vh.author = "ana";
  vh.voice = 1;
  vh.color = {255, 107, 107, 128};
  vh.size = 9;
  vh.points = {{0.1f, 0.1f}, {0.2f, 0.1f}};
  a.write_one_step(vh);
  a.current_tool = T::Mover;
  r.select(K::Stroke, "s1");
  r.frames(2);
  updates();
  // One press on the rail changes the thickness once: one update.
  const ImVec2 p = r.rail_at("Thickness", 20);
  r.h.pointer(p.x, p.y);
  r.frame();
  r.h.button(0, true);
  r.frame();
  EXPECT_EQ(updates(), 1);
  r.frame();  // held still: no change, nothing sent
  r.h.button(0, false);
  r.frame();
  EXPECT_EQ(updates(), 0);

  a.current_tool = T::VoiceHighlighter;
  r.select(K::VoiceHighlight, "v1");
  r.frames(2);
  updates();
  ASSERT_TRUE(r.click("Bass"));
  EXPECT_EQ(updates(), 1);
  const auto& stored = a.sidecar().voice_highlights.at("v1");
  EXPECT_EQ(stored.voice, 2);
  EXPECT_EQ(stored.color, (m::Color{0x4D, 0x96, 0xFF, 128}));
  // The filter chips: shown and set, never saved.
  ASSERT_TRUE(r.click("Inner", /*last=*/true));  // the filter chip after the voice buttons
  EXPECT_TRUE(a.view.voice_layer_filter);
  EXPECT_EQ(a.view.voice_layer, 3);
  ASSERT_TRUE(r.click("All"));
  EXPECT_FALSE(a.view.voice_layer_filter);
}

// The magic pen's base controls save the pen style and restyle a selected stroke; its target
// controls restyle the mark it placed last (a ligado's articulation alone counts as a change).
TEST(OptionRows, MagicPenBaseAndTarget) {
  Rig r;
  auto& a = r.app();
  a.write_one_step(stroke("s1", 2));
  m::LigadoData lg;
  lg.id = "lg1";
  lg.author = "ana";
  lg.color = {0, 0, 0, 255};
  lg.thickness = 2;
  lg.text_size = 14;
  a.write_one_step(lg);
  a.current_tool = T::MagicPen;
  r.frames(2);
  EXPECT_TRUE(r.shows("\u2728 Magic Pen"));
  r.select(K::Stroke, "s1");
  r.frames(2);
  r.drag("Thickness", 0, {3});  // 1 + 3 / 62 × 39 = 2.9
  EXPECT_EQ(a.live.pen_style.thickness, 3);
  EXPECT_EQ(a.sidecar().strokes.at("s1").thickness, 3);
  EXPECT_EQ(r.saved()["last_pen_thickness"], 3.0);
  a.markup.magic_pen_placed = shared::tools::SelectedItem{K::Ligado, "lg1"};
  r.frames(2);
  EXPECT_TRUE(r.shows("\u2312 Ligado"));
  ASSERT_TRUE(r.click("H"));
  EXPECT_EQ(a.sidecar().ligados.at("lg1").articulation, "H");
  EXPECT_EQ(r.saved()["last_ligado_articulation"], "H");
}

// The dial tools panel: with the guitar row hidden it lists two groups and Select All keeps the
// stored guitar tools; taking the last tool off is refused with the notice; Escape closes it.
TEST(OptionRows, MagicPenDialToolsPanel) {
  Rig r;
  auto& a = r.app();
  namespace mp = client::magic_pen;
  client::app::set_guitar_toolbar(a, false);
  client::app::set_magic_pen_tools(a, {T::Eraser, T::Barre});
  a.current_tool = T::MagicPen;
  r.frames(2);
  const auto button = r.h.texts("Dial Tools \u00B7 ");
  ASSERT_FALSE(button.empty());
  EXPECT_EQ(button[0]->text, "Dial Tools \u00B7 1 \u23F7");  // the guitar-only Barre is not offered
  ASSERT_TRUE(r.click(button[0]->text));
  EXPECT_TRUE(r.shows("General Tools"));
  EXPECT_TRUE(r.shows("Music Tools"));
  EXPECT_FALSE(r.shows("Guitar Tools"));
  ASSERT_TRUE(r.click("Select All"));
  mp::ToolList want = {T::Eraser, T::Text, T::Comment, T::Audio, T::Mover, T::Ligado, T::Accidental, T::Notation,
                       T::Barre};
  EXPECT_EQ(mp::in_catalog_order(client::app::strings(a).magic_pen_tools), mp::in_catalog_order(want));
  EXPECT_TRUE(r.shows("General Tools"));  // a click inside keeps the panel open

  client::app::set_magic_pen_tools(a, {T::Eraser});
  r.frame();
  ASSERT_TRUE(r.click("Deselect All"));
  EXPECT_EQ(client::app::strings(a).magic_pen_tools, (mp::ToolList{T::Eraser}));
  EXPECT_FALSE(a.status.status && a.status.status->text == mp::kKeepOneNotice);
  ASSERT_TRUE(r.click("Eraser"));
  EXPECT_EQ(client::app::strings(a).magic_pen_tools, (mp::ToolList{T::Eraser}));
  ASSERT_TRUE(a.status.status);
  EXPECT_EQ(a.status.status->text, mp::kKeepOneNotice);
  r.h.tap(platform::gui::Key::Escape);
  r.frames(2);
  EXPECT_FALSE(r.shows("General Tools"));
}

// With hands-free on, the pause pill stands at the bar's right end and a click pauses; the row
// keeps the rest of the width. Off, no pill is drawn. The dot is a run of its own: green while
// running (the label cream), grey with the label while paused.
TEST(OptionRows, HandsFreePill) {
  Rig r;
  auto& a = r.app();
  a.current_tool = T::Pencil;
  r.frames(2);
  EXPECT_FALSE(r.shows("\U0001F441 Auto-Scroll: ON"));
  a.history().config.hands_free.enabled = true;
  r.frames(2);
  struct Runs {
    const char *dot, *label;
    uint32_t dot_rgb, label_rgb;
  };
  const auto check = [&](const Runs& want) {
    const auto* dot = r.text(want.dot);
    const auto* label = r.text(want.label);
    ASSERT_NE(dot, nullptr) << want.label;
    ASSERT_NE(label, nullptr) << want.label;
    EXPECT_EQ(dot->color, client::theme::rgb(want.dot_rgb)) << want.label;
    EXPECT_EQ(label->color, client::theme::rgb(want.label_rgb)) << want.label;
    EXPECT_EQ(dot->size, 12);
    EXPECT_EQ(label->size, 12);
    EXPECT_NEAR(dot->rect.max.x, label->rect.min.x, 1) << want.label;  // side by side
  };
  check({"\u26AB ", "\U0001F441 Auto-Scroll: ON", 0xA7C878, 0xF2DDB8});
  const auto* pill = r.text("\u26AB ");
  ASSERT_NE(pill, nullptr);
  EXPECT_GT(pill->rect.min.x, 1600 - 14 - 260);
  EXPECT_TRUE(r.shows("\u270F Pen Tool"));
  ASSERT_TRUE(r.click("\U0001F441 Auto-Scroll: ON"));
  EXPECT_TRUE(client::app::hands_free_paused(a));
  check({"\u25CB ", "\U0001F441 Auto-Scroll: PAUSED", 0x968E84, 0x968E84});
}



// "▶ Play Voice Note": a clip that decodes replaces the player; one that does not toasts and keeps it.
TEST(OptionsBarRows, PlayVoiceNoteStartsThePlayer) {
  Rig r;
  auto& a = r.app();
  const std::vector<float> tone(4800, 0.25f);
  auto wav = client::audio::encode_clip(tone);
  ASSERT_TRUE(wav);
  m::AudioData good;
  good.id = "a1";
  good.author = "bo";
  good.wav_bytes = *wav;
  a.write_one_step(good);
  m::AudioData bad = good;
  bad.id = "a2";
  bad.wav_bytes = {1, 2};
  a.write_one_step(bad);
  a.current_tool = T::Mover;
  r.select(K::Audio, "a1");
  r.frames(2);
  ASSERT_TRUE(r.click("\u25B6 Play Voice Note"));
  ASSERT_TRUE(a.audio.player);
  const auto* first = a.audio.player.get();
  r.select(K::Audio, "a2");
  r.frames(2);
  ASSERT_TRUE(r.click("\u25B6 Play Voice Note"));
  EXPECT_EQ(a.audio.player.get(), first);
  ASSERT_TRUE(a.status.status);
  EXPECT_EQ(a.status.status->text, "\u26A0\uFE0F Failed to decode audio: not a RIFF WAVE file");
}

}  // namespace
