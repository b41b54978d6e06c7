/*
 * Checks how placed marks take a new colour and size, and how the fretboard editor changes and
 * commits a diagram. Records are put straight into the document maps, then restyled by selection,
 * by last placement or by arming a style, and read back from the document and the snapshot. The
 * boolean results tell whether a mark was changed, so false covers refused kinds, missing ids and
 * styles that already match. Some tests join a room first, where the snapshot has to follow the
 * document and the count of sent messages is watched. The editor works on its own copy, which
 * reaches the document on commit.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "shared/markup_metrics/markup_metrics.h"
#include "shared/violin/records.h"

namespace edit_test {
namespace {

namespace ca = client::app;
namespace p = shared::piano;
using shared::model::FretboardDiagramData;

const Color kRed{200, 0, 0, 255};

TEST_F(AppTest, RestyleRefusesCommentsClipsAndVoiceHighlights) {
  shared::model::CommentData c;
  c.id = "c";
  shared::model::AudioData a;
  a.id = "a";
  shared::model::VoiceHighlightData v;
  v.id = "v";
  put("comments_map", c);
  put("audios_map", a);
  put("voice_highlights_map", v);
  for (auto item : {SelectedItem(SelectedKind::Comment, "c"), SelectedItem(SelectedKind::Audio, "a"),
                    SelectedItem(SelectedKind::VoiceHighlight, "v")})
    EXPECT_FALSE(ca::restyle_placed(*app, item, kRed, 40));
  // The stored colour is compared with the one in the local record, so a write made despite the
  // false result would show up.
  EXPECT_EQ(stored<shared::model::CommentData>("comments_map", "c")->color, c.color);
  EXPECT_FALSE(ca::restyle_placed(*app, SelectedItem(SelectedKind::PianoStamp, "missing"), kRed, 40));
}

TEST_F(AppTest, RestyleKeepsGeometryFieldsOfColourOnlyKinds) {
  // The widths and scales below all differ from the 40 passed to the restyle, so a size written by
  // mistake into one of these fields would be noticed.
  p::PianoGuideData g;
  g.id = "g";
  g.width = 3;
  shared::violin::ViolinGuideData vg;
  vg.id = "vg";
  vg.width = 2.5f;
  shared::violin::ViolinFingerboardData vf;
  vf.id = "vf";
  vf.scale = 1.25f;
  shared::violin::ViolinHarmonicData vh;
  vh.id = "vh";
  p::PianoKeyboardData k;
  k.id = "k";
  k.scale = 0.75f;
  put("piano_guides_map", g);
  put("violin_guides_map", vg);
  put("violin_fingerboards_map", vf);
  put("violin_harmonics_map", vh);
  put("piano_keyboards_map", k);
  join_room();
  // The guide has no notches, yet a notch item is accepted. For a restyle, a handle or notch
  // stands for the whole mark, as the start handle does on the next line.
  EXPECT_TRUE(ca::restyle_placed(*app, SelectedItem::piano_guide_notch("g", 0), kRed, 40));
  EXPECT_TRUE(ca::restyle_placed(*app, SelectedItem(SelectedKind::ViolinGuideStart, "vg"), kRed, 40));
  EXPECT_TRUE(ca::restyle_placed(*app, SelectedItem(SelectedKind::ViolinFingerboard, "vf"), kRed, 40));
  EXPECT_TRUE(ca::restyle_placed(*app, SelectedItem(SelectedKind::ViolinHarmonic, "vh"), kRed, 40));
  EXPECT_TRUE(ca::restyle_placed(*app, SelectedItem(SelectedKind::PianoKeyboard, "k"), kRed, 40));
  EXPECT_EQ(stored<p::PianoGuideData>("piano_guides_map", "g")->width, 3);
  EXPECT_EQ(stored<p::PianoGuideData>("piano_guides_map", "g")->color, kRed);
  EXPECT_EQ(stored<shared::violin::ViolinGuideData>("violin_guides_map", "vg")->width, 2.5f);
  EXPECT_EQ(stored<shared::violin::ViolinFingerboardData>("violin_fingerboards_map", "vf")->scale, 1.25f);
  EXPECT_EQ(stored<shared::violin::ViolinHarmonicData>("violin_harmonics_map", "vh")->color, kRed);
  EXPECT_EQ(stored<p::PianoKeyboardData>("piano_keyboards_map", "k")->scale, 0.75f);
  // In a room the restyled marks reach the snapshot too; nothing is sent by the restyle itself.
  EXPECT_EQ(app->sidecar().piano_guides.at("g").color, kRed);
  EXPECT_EQ(app->sidecar().piano_keyboards.at("k").color, kRed);
  EXPECT_EQ(sent_count(), 0u);
}

// For line marks the size argument is the thickness. A ligado also takes its text size and
// articulation from the armed ligado style, not from the arguments.
TEST_F(AppTest, RestyleLineMarks) {
  shared::model::BarreData b;
  b.id = "b";
  b.thickness = 1;
  shared::model::LigadoData l;
  l.id = "l";
  l.articulation = "H";
  put("barres_map", b);
  put("ligados_map", l);
  EXPECT_TRUE(ca::restyle_placed(*app, SelectedItem(SelectedKind::BarreEnd, "b"), kRed, 5));
  EXPECT_EQ(stored<shared::model::BarreData>("barres_map", "b")->thickness, 5);
  EXPECT_EQ(stored<shared::model::BarreData>("barres_map", "b")->color, kRed);
  struct Case {
    std::string typed, want;
  } cases[] = {{"hp", ""}, {" s ", "S"}};
  for (const auto& c : cases) {
    m().ligado_style.articulation = c.typed;
    m().ligado_style.text_size = 17;
    EXPECT_TRUE(ca::restyle_placed(*app, SelectedItem(SelectedKind::LigadoStart, "l"), kRed, 3));
    auto got = stored<shared::model::LigadoData>("ligados_map", "l");
    EXPECT_EQ(got->articulation, c.want);
    EXPECT_EQ(got->text_size, 17);
    EXPECT_EQ(got->thickness, 3);
  }
}

TEST_F(AppTest, RestyleLastPlacedStamp) {
  // Nothing has been placed yet, so there is no target and the call must return false.
  EXPECT_FALSE(ca::restyle_last_placed_stamp(*app));
  p::PianoStampData s;
  s.id = "piano-1";
  put("piano_stamps_map", s);
  app->last_placed = SelectedItem(SelectedKind::PianoStamp, "piano-1");
  m().stamp_color = kRed;
  m().stamp_size = 33;
  EXPECT_TRUE(ca::restyle_last_placed_stamp(*app));
  auto got = stored<p::PianoStampData>("piano_stamps_map", "piano-1");
  EXPECT_EQ(got->color, kRed);
  EXPECT_EQ(got->size, 33);
  // No room was joined here, and the snapshot still has to match the document after the restyle.
  EXPECT_EQ(app->sidecar().piano_stamps.at("piano-1"), *got);
  // The stored style already: nothing is written and no undo step is made.
  later();
  const size_t depth = app->undo_mgr().undo_depth();
  EXPECT_FALSE(ca::restyle_last_placed_stamp(*app));
  EXPECT_EQ(app->undo_mgr().undo_depth(), depth);
}

TEST_F(AppTest, VoiceStyle) {
  // Voice 5 is out of range and falls back to voice 1, not to the nearest valid number. The
  // corrected voice is what gets saved.
  ca::arm_voice(*app, 5);
  EXPECT_EQ(m().voice_style.voice, 1);
  EXPECT_EQ(m().voice_style.color, shared::markup_metrics::voice_color(1, 128));
  EXPECT_EQ(app->history().config.last_voice, 1);

  join_room();
  shared::model::VoiceHighlightData v;
  v.id = "v";
  v.voice = 1;
  put("voice_highlights_map", v);
  app->selection = SelectedItem(SelectedKind::VoiceHighlight, "v");
  // With a voice highlight selected, arming a voice restyles that mark too. The document, the
  // snapshot and one message to the room all follow from this single call.
  ca::arm_voice(*app, 2);
  EXPECT_EQ(stored<shared::model::VoiceHighlightData>("voice_highlights_map", "v")->voice, 2);
  EXPECT_EQ(app->sidecar().voice_highlights.at("v").voice, 2);
  EXPECT_EQ(sent_count(), 1u);

  {  // deleted by another member: nothing is written or sent
    auto map = *app->doc().get_map("voice_highlights_map");
    auto t = app->doc().transact_mut();
    t.remove(map, "v");
  }
  // Reading the count also resets it, so this bare call drops anything left over before the
  // restyle is measured. The selection still names the deleted mark, and the restyle must not
  // write it back.
  sent_count();
  ca::restyle_selected_voice_mark(*app);
  EXPECT_FALSE(doc_has("voice_highlights_map", "v"));
  EXPECT_EQ(sent_count(), 0u);
}

TEST_F(AppTest, InnerVoiceIsYellowInNewMarksAndTheUserState) {
  ca::arm_voice(*app, 3);
  EXPECT_EQ(app->history().config.last_voice_color, (Color{255, 217, 61, 128}));
  ASSERT_TRUE(ca::place_voice_mark(*app, 0, {{0.1f, 0.1f}, {0.2f, 0.2f}}));
  ASSERT_EQ(app->sidecar().voice_highlights.size(), 1u);
  // The id of the new mark is not known here, but the size check above makes the first entry the
  // right one.
  const auto& h = app->sidecar().voice_highlights.begin()->second;
  EXPECT_EQ(h.voice, 3);
  EXPECT_EQ(h.color, (Color{255, 217, 61, 128}));
  ca::arm_voice(*app, 2);
  EXPECT_EQ(app->history().config.last_voice_color, (Color{77, 150, 255, 128}));
}

// A fret of 255 addresses the open or mute cell of a string. Strings count from 1 and the array
// from 0, so string 3 is open_mute[2], and taps run through 1, 2 and back to 0.
TEST(FretboardEditorTest, TapCell) {
  ca::FretboardEditor e;
  for (uint8_t want : {1, 2, 0}) {
    e.tap_cell(3, 255);
    EXPECT_EQ(e.diagram.open_mute[2], want);
  }
  // 7 is not a valid state. One tap brings it back to 0 instead of counting on to 8.
  e.diagram.open_mute[5] = 7;
  e.tap_cell(9, 255);  // above 6 counts as string 6
  EXPECT_EQ(e.diagram.open_mute[5], 0);
  e.tap_cell(0, 255);  // 0 counts as string 1
  EXPECT_EQ(e.diagram.open_mute[0], 1);

  ca::FretboardEditor f;
  f.diagram.dots = {{1, 0, 2}};
  // The first tap adds a dot with finger 0 and the next five raise it to 5. The seventh tap, after
  // the loop, removes the dot, and the dot on string 1 stays untouched throughout.
  for (uint8_t finger = 0; finger <= 5; ++finger) {
    f.tap_cell(4, 2);
    ASSERT_EQ(f.diagram.dots.size(), 2u);
    EXPECT_EQ(f.diagram.dots[1], (shared::model::FretDot{4, 2, finger}));
  }
  f.tap_cell(4, 2);
  EXPECT_EQ(f.diagram.dots, (std::vector<shared::model::FretDot>{{1, 0, 2}}));
}

TEST(FretboardEditorTest, DragBarreAndBlank) {
  ca::FretboardEditor e;
  EXPECT_TRUE(e.is_blank());
  e.diagram.dots = {{2, 1, 1}, {5, 1, 2}, {6, 1, 3}, {3, 2, 1}};
  // The arguments are the fret and two strings in either order; 5 to 2 is stored as 2 to 5. Dots
  // under the barre are removed. String 6 lies outside the span and {3, 2, 1} is on another fret,
  // so both stay.
  e.drag_barre(1, 5, 2);
  EXPECT_EQ(e.diagram.barre, (shared::model::FretBarre{1, 2, 5}));
  EXPECT_EQ(e.diagram.dots, (std::vector<shared::model::FretDot>{{6, 1, 3}, {3, 2, 1}}));
  // Drawing the same span again takes the barre away, but the dots it replaced do not come back.
  e.drag_barre(1, 2, 5);
  EXPECT_FALSE(e.diagram.barre);
  EXPECT_EQ(e.diagram.dots.size(), 2u);
  const auto before = e.diagram;
  // A barre needs at least two strings and a real fret, so a span of one string and the fret value
  // 255 both leave the diagram unchanged.
  e.drag_barre(1, 4, 4);
  e.drag_barre(255, 1, 6);
  EXPECT_EQ(e.diagram, before);
  ca::FretboardEditor g;
  // Tuning and fret count are settings and do not make a diagram worth storing. A single muted
  // string does.
  g.diagram.tuning = {"D"};
  g.diagram.num_frets = 5;
  EXPECT_TRUE(g.is_blank());
  g.diagram.open_mute[3] = 2;
  EXPECT_FALSE(g.is_blank());
}

TEST_F(AppTest, FretboardCommitRules) {
  EXPECT_FALSE(ca::commit_fretboard_editor(*app));
  ca::open_fretboard_editor(*app, 1, {0.2f, 0.3f});
  EXPECT_FALSE(ca::commit_fretboard_editor(*app));  // blank new diagram
  EXPECT_EQ(doc_len("fretboard_diagrams_map"), 0u);

  // Both values are out of range and are corrected when the editor opens: the starting fret to 1
  // and the fret count to 5.
  m().fretboard_style.starting_fret = 0;
  m().fretboard_style.frets = 9;
  ca::open_fretboard_editor(*app, 1, {0.2f, 0.3f});
  EXPECT_EQ(m().fretboard_editor->diagram.starting_fret, 1);
  EXPECT_EQ(m().fretboard_editor->diagram.num_frets, 5);
  m().fretboard_editor->tap_cell(2, 1);
  const std::string id = m().fretboard_editor->diagram.id;
  ASSERT_TRUE(ca::commit_fretboard_editor(*app));
  EXPECT_TRUE(doc_has("fretboard_diagrams_map", id));
  EXPECT_TRUE(app->sidecar().fretboard_diagrams.contains(id));
  EXPECT_EQ(m().last_fretboard, id);

  // Reopened and closed without a change: nothing is written, no undo step, nothing to send.
  later();
  join_room();
  const size_t depth = app->undo_mgr().undo_depth();
  // The state vector records how far each client's changes have got. An equal vector shows that
  // not even a rewrite of the same content took place.
  const auto sv = app->doc().state_vector();
  ca::edit_fretboard_diagram(*app, id);
  ASSERT_TRUE(m().fretboard_editor);
  EXPECT_FALSE(ca::commit_fretboard_editor(*app));
  EXPECT_EQ(app->undo_mgr().undo_depth(), depth);
  EXPECT_EQ(app->doc().state_vector(), sv);  // nothing new for the room

  // An edit of a stored diagram in a room reaches the snapshot as well.
  ca::edit_fretboard_diagram(*app, id);
  m().fretboard_editor->tap_cell(4, 0);
  ASSERT_TRUE(ca::commit_fretboard_editor(*app));
  EXPECT_EQ(app->sidecar().fretboard_diagrams.at(id), *stored<FretboardDiagramData>("fretboard_diagrams_map", id));
  // A stale mirror cannot bring the old diagram back on the next copy towards the document.
  app->sidecar().sync_to_doc(app->doc());
  // The two dots are the one on string 2 from the first commit and the one on string 4 from the
  // edit. One dot would mean that the old snapshot had won.
  EXPECT_EQ(stored<FretboardDiagramData>("fretboard_diagrams_map", id)->dots.size(), 2u);

  // A new diagram committed in a room reaches the snapshot too, so Save keeps it.
  ca::open_fretboard_editor(*app, 0, {0.5f, 0.5f});
  m().fretboard_editor->tap_cell(1, 0);
  const std::string id2 = m().fretboard_editor->diagram.id;
  ASSERT_TRUE(ca::commit_fretboard_editor(*app));
  EXPECT_TRUE(doc_has("fretboard_diagrams_map", id2));
  EXPECT_EQ(app->sidecar().fretboard_diagrams.at(id2), *stored<FretboardDiagramData>("fretboard_diagrams_map", id2));

  // Emptied in the editor: removed from the document and the selection.
  app->selection = SelectedItem(SelectedKind::FretboardDiagram, id);
  ca::edit_fretboard_diagram(*app, id);
  // An emptied stored diagram is deleted and the commit returns true. A new diagram left blank, as
  // at the start of this test, returns false because there was nothing to delete.
  m().fretboard_editor->diagram.dots.clear();
  ASSERT_TRUE(ca::commit_fretboard_editor(*app));
  EXPECT_FALSE(doc_has("fretboard_diagrams_map", id));
  EXPECT_FALSE(app->selection);
}

TEST_F(AppTest, FretboardRestyle) {
  EXPECT_FALSE(ca::arm_fretboard_style(*app));  // nothing to restyle, but the style is stored
  m().fretboard_style.size = 60;
  EXPECT_FALSE(ca::arm_fretboard_style(*app));
  EXPECT_EQ(app->history().config.last_fretboard_size, 60);

  FretboardDiagramData d;
  d.id = "f";
  d.num_frets = 5;
  // Frets count from 0, so cutting five rows to four keeps 0 to 3. The dot on fret 3 stays, while
  // the other dot and the barre, both on fret 4, are dropped.
  d.dots = {{1, 4, 1}, {2, 3, 1}};
  d.barre = shared::model::FretBarre{4, 1, 3};
  put("fretboard_diagrams_map", d);
  m().fretboard_style.frets = 4;
  join_room();
  EXPECT_TRUE(ca::restyle_placed(*app, SelectedItem(SelectedKind::FretboardDiagram, "f"), kRed, 50));
  auto got = stored<FretboardDiagramData>("fretboard_diagrams_map", "f");
  EXPECT_EQ(got->num_frets, 4);
  EXPECT_EQ(got->dots, (std::vector<shared::model::FretDot>{{2, 3, 1}}));
  EXPECT_FALSE(got->barre);
  EXPECT_EQ(got->color, kRed);
  EXPECT_EQ(got->size, 50);
  EXPECT_EQ(app->sidecar().fretboard_diagrams.at("f"), *got);
  // The stored diagram already has this colour, size and fret count, so the repeated call reports
  // no change.
  EXPECT_FALSE(ca::restyle_placed(*app, SelectedItem(SelectedKind::FretboardDiagram, "f"), kRed, 50));

  // The same change applied to the open editor keeps the rows in the working copy.
  d.id = "f2";
  put("fretboard_diagrams_map", d);
  ca::edit_fretboard_diagram(*app, "f2");
  EXPECT_TRUE(ca::arm_fretboard_style(*app));
  EXPECT_EQ(m().fretboard_editor->diagram.num_frets, 4);
  // The dot on fret 4 is now outside the four rows but is still kept. This differs from the
  // restyle of a stored diagram above, which dropped it.
  EXPECT_EQ(m().fretboard_editor->diagram.dots.size(), 2u);
  EXPECT_TRUE(m().fretboard_editor->diagram.barre);
  EXPECT_FALSE(ca::restyle_fretboard(*app, "missing"));
}

}  // namespace
}  // namespace edit_test
