/*
 * Exercises placing, hit testing, moving and restyling of piano stamps, touch and harmony marks,
 * keyboard diagrams and guides through the shared fixture. A test arms a style in m(), calls a
 * tool function with page fractions and a dial offset, click or drag, and then compares the
 * snapshot in app->sidecar() with the record read back from the document map. Placing also sets
 * the selection or a remembered id, which later calls use as their target, so the order of calls
 * within a test matters. Undo tests move the clock by hand, and broken entries are put beside good
 * ones to show that they are passed over.
 */
#include <gtest/gtest.h>

#include "client/tools/tool_change.h"
#include "client/tools/piano_guide.h"
#include "client/tools/piano_interactive.h"
#include "client/tools/piano_keyboard.h"
#include "client/tools/piano_stamp.h"
#include "fixture.h"

namespace edit_test {
namespace {

namespace ca = client::app;
namespace p = shared::piano;
namespace tst = client::tools::piano_stamp;
namespace tpi = client::tools::piano_interactive;
namespace tkb = client::tools::piano_keyboard;
namespace tgd = client::tools::piano_guide;
using p::HandPrefix;
using p::PianoSymbol;

// ---------------------------------------------------------------------------------------------
// Stamps

TEST_F(AppTest, PianoStampPlacingRules) {
  // A hand and the editorial flag are armed on purpose before a pedal marking is placed. The pedal
  // marking must drop both, while it still takes the armed colour and size.
  m().stamp_color = {5, 5, 5, 255};
  m().stamp_size = 24;
  m().piano.hand = HandPrefix::Left;
  m().piano.editorial = true;
  auto id = tst::place_piano_stamp(*app, 1, PianoSymbol::PedalUp, 0.5f, 0.5f);
  auto s = app->sidecar().piano_stamps.at(id);
  EXPECT_EQ(s.hand, HandPrefix::None);
  EXPECT_FALSE(s.editorial);
  EXPECT_EQ(s.color, (Color{5, 5, 5, 255}));
  EXPECT_EQ(s.size, 24);
  EXPECT_TRUE(id.starts_with("piano-"));
  // The prefix "piano-" has 6 characters and the remaining 36 are the length of a UUID written
  // with hyphens, which gives 42.
  EXPECT_EQ(id.size(), 42u);
  EXPECT_EQ(app->selection, SelectedItem(SelectedKind::PianoStamp, id));
  EXPECT_EQ(app->last_placed, app->selection);

  // A fingering with a hand gets that hand's fixed colour instead of the armed one. With no hand
  // it falls back to the armed stamp colour {5, 5, 5, 255} set above.
  struct Case {
    HandPrefix hand;
    Color want;
  } cases[] = {{HandPrefix::Right, {28, 66, 150, 255}}, {HandPrefix::Left, {200, 120, 0, 255}},
               {HandPrefix::None, {5, 5, 5, 255}}};
  for (const auto& c : cases) {
    m().piano.hand = c.hand;
    // The symbol must be a fingering here, because a pedal marking loses its hand and would come
    // out in the armed colour in all three cases.
    auto fid = tst::place_piano_stamp(*app, 0, PianoSymbol::Finger2, 0.1f, 0.1f);
    EXPECT_EQ(stored<p::PianoStampData>("piano_stamps_map", fid)->color, c.want);
  }
}

TEST_F(AppTest, PianoStampDials) {
  // The offset has length 20. Counted clockwise from straight up, its angle is 360 - 72 = 288
  // degrees, and 288 / 24 = 12. The slot carries both a finger and a hand, so one drag sets the
  // two together.
  auto id = tst::place_fingering_from_dial(*app, 0, 0.2f, 0.2f, {-19.02f, -6.18f});  // slot 12, 288 degrees
  auto s = app->sidecar().piano_stamps.at(id);
  EXPECT_EQ(s.symbol, PianoSymbol::Finger3);
  EXPECT_EQ(s.hand, HandPrefix::Left);
  // Expecting Finger3 and Left again relies on the call before, which left its answer armed. A
  // zero offset has no direction, so it must not fall into the slot at the top.
  id = tst::place_fingering_from_dial(*app, 0, 0.2f, 0.2f, {0, 0});  // a tap keeps the armed finger
  EXPECT_EQ(app->sidecar().piano_stamps.at(id).symbol, PianoSymbol::Finger3);
  EXPECT_EQ(app->sidecar().piano_stamps.at(id).hand, HandPrefix::Left);
  // With y growing downwards, {0, 20} points straight down at 180 degrees. The pedal dial answer
  // is also written back as the armed pedal, as the second check shows.
  id = tst::place_pedal_from_dial(*app, 0, 0.2f, 0.2f, {0, 20});  // the exact half picks slot 3
  EXPECT_EQ(app->sidecar().piano_stamps.at(id).symbol, PianoSymbol::TreCorde);
  EXPECT_EQ(m().piano.pedal, PianoSymbol::TreCorde);
}

TEST_F(AppTest, TwoPianoStampsWithinTheTimeOutAreTwoUndoSteps) {
  auto a = tst::place_piano_stamp(*app, 0, PianoSymbol::Finger1, 0.1f, 0.1f);
  // The pause is short enough for the undo manager to merge neighbouring edits into one step.
  // Placing a stamp has to close the step itself, or the undo below would remove both stamps.
  clock->advance(300ms);
  auto b = tst::place_piano_stamp(*app, 0, PianoSymbol::Finger2, 0.2f, 0.2f);
  ca::perform_undo(*app);
  EXPECT_TRUE(doc_has("piano_stamps_map", a));
  EXPECT_FALSE(doc_has("piano_stamps_map", b));
  EXPECT_TRUE(app->sidecar().piano_stamps.contains(a));
  EXPECT_FALSE(app->sidecar().piano_stamps.contains(b));
}

TEST_F(AppTest, PianoStampFindMoveAndTap) {
  // One entry of the wrong type and one that cannot be decoded share the map with the real stamps.
  // Searching, clicking and moving must get past them without failing or changing them.
  put_text("piano_stamps_map", "a-text", "x");
  put_bytes("piano_stamps_map", "b-bad", {0, 1});
  auto id = tst::place_piano_stamp(*app, 0, PianoSymbol::PedalDown, 0.5f, 0.5f);
  // This stamp has the same symbol and position as the first but lies on page 1. It shows below
  // that a click on page 0 does not reach through to another page.
  auto pedal_page1 = tst::place_piano_stamp(*app, 1, PianoSymbol::PedalDown, 0.5f, 0.5f);
  {
    auto t = app->doc().transact();
    // The search runs in a read transaction limited to this block, so it is closed before the
    // clicks below write to the document.
    auto found = tst::piano_stamp_at(app->doc(), t, 0, tst::FamilyFilter::Any, 0.5f, 0.5f, 600, 800, 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, id);
    // The same spot with the fingering filter finds nothing, because the stamp there is a pedal
    // marking.
    EXPECT_FALSE(tst::piano_stamp_at(app->doc(), t, 0, tst::FamilyFilter::Fingering, 0.5f, 0.5f, 600, 800, 1));
  }
  // A tap of the pedal tool flips the pedal marking; a tap beside it places a new stamp.
  EXPECT_TRUE(tst::piano_stamp_click(*app, p::PianoStampFamily::Pedal, 0, 0.5f, 0.5f, 600, 800, 1));
  EXPECT_EQ(stored<p::PianoStampData>("piano_stamps_map", id)->symbol, PianoSymbol::PedalUp);
  EXPECT_EQ(stored<p::PianoStampData>("piano_stamps_map", pedal_page1)->symbol, PianoSymbol::PedalDown);
  // The length is compared with its earlier value and not with a fixed number, since the two
  // broken entries may be counted as well.
  const size_t before = doc_len("piano_stamps_map");
  EXPECT_TRUE(tst::piano_stamp_click(*app, p::PianoStampFamily::Pedal, 0, 0.1f, 0.1f, 600, 800, 1));
  EXPECT_EQ(doc_len("piano_stamps_map"), before + 1);
  EXPECT_TRUE(doc_has("piano_stamps_map", "b-bad"));

  // Moving across pages: pages 1.0 high with a 0.05 gap.
  tst::place_piano_stamp(*app, 0, PianoSymbol::Finger1, 0.3f, 1.0f);
  // Placing selects the new stamp, so its id can be taken from the selection. It is copied because
  // later code could change the selection.
  const std::string mover = app->selection->id;
  // The write transaction ends when the lambda returns, before the checks read the stored record.
  // Every call also shifts x by 0.8.
  auto move = [&](float dy, size_t pages) {
    auto t = app->doc().transact_mut();
    tst::move_in(app->doc(), t, app->sidecar().piano_stamps, mover, pages, 0.8f, dy);
  };
  // The stamp starts at y = 1.0, so the move gives 1.1. That is past the page height plus the gap,
  // 1.05, so it lands on page 1 at 1.1 - 1.05 = 0.05.
  move(0.1f, 3);
  auto s = stored<p::PianoStampData>("piano_stamps_map", mover);
  EXPECT_EQ(s->page_index, 1);
  EXPECT_NEAR(s->pos.y, 0.05f, 1e-5);
  // x is not limited to the page: 0.3 + 0.8 = 1.1 is stored as it is.
  EXPECT_NEAR(s->pos.x, 1.1f, 1e-6);
  // The move updates the document and the snapshot together. If one of them lagged behind, drawing
  // and saving could show different positions.
  EXPECT_EQ(app->sidecar().piano_stamps.at(mover), *s);
  move(1.05f, 2);  // on the last page it stays past the edge
  EXPECT_EQ(stored<p::PianoStampData>("piano_stamps_map", mover)->page_index, 1);
  // With two pages, page 1 is the last one, so there is nowhere to carry the stamp on to. 0.05 +
  // 1.05 = 1.1 stays as y, although the same value moved it to the next page before.
  EXPECT_NEAR(stored<p::PianoStampData>("piano_stamps_map", mover)->pos.y, 1.1f, 1e-5);
  {
    auto t = app->doc().transact_mut();
    tst::move_in(app->doc(), t, app->sidecar().piano_stamps, "b-bad", 3, 0.1f, 0.1f);
  }
  // Moving an entry that cannot be decoded must not leave a made-up stamp in the snapshot.
  EXPECT_EQ(app->sidecar().piano_stamps.count("b-bad"), 0u);
}

// Arming the editorial flag also flips it on the selected stamp, but just for fingerings. With a
// pedal marking selected no record changes, so the frame is not reported as changed.
TEST_F(AppTest, PianoEditorialToggle) {
  ca::FrameCtx frame;
  auto id = tst::place_piano_stamp(*app, 0, PianoSymbol::Finger4, 0.5f, 0.5f);
  tst::arm_piano_editorial(*app, frame);
  EXPECT_TRUE(m().piano.editorial);
  EXPECT_TRUE(stored<p::PianoStampData>("piano_stamps_map", id)->editorial);
  EXPECT_TRUE(frame.changed);
  // A second frame context is needed because the changed flag of the first is already true and
  // would hide the result of the next call.
  ca::FrameCtx frame2;
  tst::place_piano_stamp(*app, 0, PianoSymbol::Sostenuto, 0.5f, 0.5f);
  tst::arm_piano_editorial(*app, frame2);
  EXPECT_FALSE(frame2.changed);
}

// ---------------------------------------------------------------------------------------------
// Touch and harmony marks

TEST_F(AppTest, PianoMarkDials) {
  auto id = tpi::place_touch_from_dial(*app, 0, 0.5f, 0.5f, {0, -5});
  auto d = app->sidecar().piano_marks.at(id);
  EXPECT_EQ(std::get<p::TouchVariant>(d.mark).touch, p::TouchMark::ArmDrop);
  EXPECT_TRUE(id.starts_with("pianomark-"));
  EXPECT_EQ(app->selection, SelectedItem(SelectedKind::PianoMark, id));

  p::HarmonyDialTrack tap;
  id = tpi::place_harmony_from_dial(*app, 0, tap, 0.5f, 0.5f);
  EXPECT_EQ(shared::piano_interactive::label(app->sidecar().piano_marks.at(id).mark), "I");

  // The first point, straight up at radius 50, picks the numeral I. The second, at 45 degrees and
  // radius of about 85, lies in the outer ring and adds the figure 6/4. The path of the drag
  // matters, not just its last point.
  p::HarmonyDialTrack t;
  t.track({0, -50});
  t.track({60, -60});
  m().piano.voice = p::VoiceBalance::Alto;
  id = tpi::place_harmony_from_dial(*app, 0, t, 0.5f, 0.5f);
  // The bytes C2 B7 are the middle dot in UTF-8. The A after it comes from the alto voice armed
  // above.
  EXPECT_EQ(shared::piano_interactive::label(app->sidecar().piano_marks.at(id).mark), "I 6/4 \xC2\xB7 A");
  p::HarmonyDialTrack iv;
  // 35.36 in both directions gives a radius of about 50, the same ring as the first point of the
  // previous drag, so a numeral is chosen and no figure.
  iv.track({35.36f, 35.36f});  // inner ring, 135 degrees: slot 3 (IV), no figure
  id = tpi::place_harmony_from_dial(*app, 0, iv, 0.5f, 0.5f);
  auto h = std::get<p::HarmonyVariant>(app->sidecar().piano_marks.at(id).mark).harmony;
  EXPECT_EQ(h.numeral, p::Numeral::IV);
  EXPECT_FALSE(h.figure);
  // The drag before this one chose 6/4. A drag that ends without a figure must leave none armed,
  // or the next mark would inherit the old one.
  EXPECT_FALSE(m().piano.figure);
}

TEST_F(AppTest, PianoMarkFindMoveAndVoice) {
  // An entry that cannot be decoded must not stop the search for the mark placed next.
  put_bytes("piano_marks_map", "0-bad", {7});
  auto id = tpi::place_touch_from_dial(*app, 0, 0.5f, 1.0f, {20, 0});
  {
    auto t = app->doc().transact();
    auto found = tpi::piano_mark_at(app->doc(), t, 0, 0.5f, 1.0f, 600, 800, 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, id);
    EXPECT_FALSE(tpi::piano_mark_at(app->doc(), t, 1, 0.5f, 1.0f, 600, 800, 1));
    // Both mark kinds share one map, so a tool asks owns() whether a hit belongs to it. The touch
    // mark is claimed by the touch tool and not by the harmony tool.
    EXPECT_TRUE(tpi::owns(tpi::kTouchTool, *found));
    EXPECT_FALSE(tpi::owns(tpi::kHarmonyTool, *found));
  }
  {
    auto t = app->doc().transact_mut();
    // Here too the page height is 1.0 with a gap of 0.05: 1.0 + 0.1 - 1.05 puts the mark at 0.05
    // on page 1.
    tpi::move_in(app->doc(), t, app->sidecar().piano_marks, id, 3, 0, 0.1f);
  }
  EXPECT_EQ(stored<p::PianoMarkData>("piano_marks_map", id)->page_index, 1);
  EXPECT_NEAR(stored<p::PianoMarkData>("piano_marks_map", id)->pos.y, 0.05f, 1e-5);

  // Cycling the voice with a touch mark selected changes only the armed voice.
  ca::FrameCtx frame;
  tpi::cycle_harmony_voice(*app, frame);
  EXPECT_EQ(m().piano.voice, p::VoiceBalance::Soprano);
  EXPECT_FALSE(frame.changed);
  p::HarmonyDialTrack tap;
  // Placing the harmony mark selects it and gives it the armed soprano voice, so the next cycle
  // has a target. That cycle then takes the armed voice and the stored mark to alto together.
  auto hid = tpi::place_harmony_from_dial(*app, 0, tap, 0.2f, 0.2f);
  tpi::cycle_harmony_voice(*app, frame);
  EXPECT_TRUE(frame.changed);
  EXPECT_EQ(std::get<p::HarmonyVariant>(stored<p::PianoMarkData>("piano_marks_map", hid)->mark).harmony.voice,
            p::VoiceBalance::Alto);
}

// ---------------------------------------------------------------------------------------------
// Keyboard diagrams

TEST_F(AppTest, KeyboardFromDial) {
  app->history().config.last_piano_keyboard_preset = p::KeyboardPreset::Octave;  // in memory only
  // The dial offset (3, 3) is only about 4.2 long and counts as a tap, so the five-finger preset
  // is used and not the octave remembered in the user state.
  auto id = tkb::place_keyboard_from_dial(*app, 0, 0.95f, 0.98f, 3, 3, 612, 792);
  auto d = app->sidecar().piano_keyboards.at(id);
  EXPECT_TRUE(id.starts_with("keyboard-"));
  // The diagram is pushed back to fit on the 612 x 792 page. It needs 109 units in width and 46 in
  // height: (612 - 109) / 612 = 0.8218954 and (792 - 46) / 792 = 0.9419192.
  EXPECT_NEAR(d.pos.x, 0.8218954f, 1e-6);
  EXPECT_NEAR(d.pos.y, 0.9419192f, 1e-6);
  EXPECT_EQ(d.keys, shared::piano_keyboard::dots(p::KeyboardPreset::FiveFinger, p::KeyboardHand::Right));
  EXPECT_EQ(m().remembered_keyboard, id);
  EXPECT_EQ(app->selection, SelectedItem(SelectedKind::PianoKeyboard, id));
  // The dead zone did not save the user state.
  EXPECT_EQ(app->history().config.last_piano_keyboard_preset, p::KeyboardPreset::Octave);

  // (-12, 16) has length 20 and is a real choice. Unlike the tap above, it saves the chosen preset
  // to the user state.
  id = tkb::place_keyboard_from_dial(*app, 0, 0.1f, 0.1f, -12, 16, 612, 792);  // slot 3
  EXPECT_EQ(app->sidecar().piano_keyboards.at(id).keys,
            shared::piano_keyboard::dots(p::KeyboardPreset::Triad2nd, p::KeyboardHand::Right));
  EXPECT_EQ(app->history().config.last_piano_keyboard_preset, p::KeyboardPreset::Triad2nd);

  {
    auto t = app->doc().transact_mut();
    tkb::move_in(app->doc(), t, app->sidecar().piano_keyboards, id, 0.5f, 0.5f);
  }
  auto moved = stored<p::PianoKeyboardData>("piano_keyboards_map", id);
  EXPECT_EQ(moved->pos.x, 0.6f);
  EXPECT_EQ(moved->pos.y, 0.6f);
}

TEST_F(AppTest, KeyboardEditorPanelClicksAndClosing) {
  auto id = tkb::place_keyboard_from_dial(*app, 0, 0.1f, 0.1f, 0, 0, 612, 792);
  tkb::edit_piano_keyboard(*app, id);
  ASSERT_TRUE(m().keyboard_editor);
  const shared::tools::Rect page{{0, 0}, {612, 792}};
  // The panel is laid out from the edited data and the page, so a test can find the buttons and
  // keys without fixed coordinates.
  const auto panel = tkb::editor_panel(m().keyboard_editor->data, page);
  EXPECT_NEAR(panel.rect.max.x - panel.rect.min.x, 348, 1e-3);
  EXPECT_NEAR(panel.rect.max.y - panel.rect.min.y, 221.04587f, 1e-3);
  ca::FrameCtx frame;
  // A click inside the panel arrives both as the primary click and as any click, so both fields
  // are filled. The return value tells whether the editor closed in this frame.
  auto click = [&](shared::tools::Point p) {
    tkb::EditorInput in;
    in.primary_click = p;
    in.any_click = p;
    return tkb::piano_keyboard_editor_frame(*app, 0, page, in, frame);
  };
  // A click outside on the frame the editor opened does not close it; 1 point outside never does.
  EXPECT_FALSE(tkb::piano_keyboard_editor_frame(*app, 0, page, {std::nullopt, shared::tools::Point{600, 700}, false},
                                                frame));
  // The first frame sets this flag. It lets the editor tell the click that opened it from a later
  // click outside, which may close it.
  EXPECT_TRUE(m().keyboard_editor->shown);
  EXPECT_FALSE(tkb::piano_keyboard_editor_frame(
      *app, 0, page, {std::nullopt, shared::tools::Point{panel.rect.max.x + 1, panel.rect.min.y}, false}, frame));
  // The right half of the fourth button toggles the captions.
  const auto cell = panel.button_cell(3);
  // The literal is split because a hex escape takes in all hex digits that follow. Without the
  // split, the 5 would become part of \x93.
  EXPECT_EQ(tkb::label(tkb::KeyboardControl::Labels, m().keyboard_editor->data), "1\xE2\x80\x93" "5");
  EXPECT_FALSE(click({cell.max.x - 2, (cell.min.y + cell.max.y) / 2}));
  EXPECT_EQ(m().keyboard_editor->data.labels, p::KeyLabels::Pitches);
  EXPECT_EQ(tkb::label(tkb::KeyboardControl::Labels, m().keyboard_editor->data), "C D E");
  // A white key (the high C, key 24) clicked three times gets finger 3.
  const auto o = panel.diagram_origin();
  const float z = panel.scale;
  // In diagram units there is a margin of 2, and white keys are 7 wide. The high C is the
  // fifteenth white key, so its centre is 14.5 keys in: 2 + 7 * 14.5 = 103.5, which is then
  // multiplied by the scale.
  const shared::tools::Point high_c{o.x + (2 + 7 * 14.5f) * z, o.y + 35 * z};
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(click(high_c));
  // This reference points into the open editor and must not be used after the click on Done, which
  // empties the editor.
  auto& keys = m().keyboard_editor->data.keys;
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back().key, 24);
  EXPECT_EQ(keys.back().finger, 3);
  // Octave button and back drops the dots above key 24.
  EXPECT_EQ(tkb::label(tkb::KeyboardControl::Octaves, m().keyboard_editor->data), "2 oct");
  // Done closes, adopts the style and writes.
  const auto done = panel.done_row();
  EXPECT_TRUE(click({(done.min.x + done.max.x) / 2, done.max.y - 1}));
  EXPECT_FALSE(m().keyboard_editor);
  EXPECT_TRUE(frame.changed);
  // The caption style chosen in the editor becomes the armed style, so the next diagram starts
  // with it.
  EXPECT_EQ(m().piano.keyboard.labels, p::KeyLabels::Pitches);
  EXPECT_EQ(stored<p::PianoKeyboardData>("piano_keyboards_map", id)->labels, p::KeyLabels::Pitches);

  // Opened again and closed by Escape without a change: nothing written.
  later();
  const size_t depth = app->undo_mgr().undo_depth();
  tkb::edit_piano_keyboard(*app, id);
  // The context used above already reports a change, so a fresh one is needed to see that this
  // closing reports none.
  ca::FrameCtx quiet;
  EXPECT_TRUE(tkb::piano_keyboard_editor_frame(*app, 0, page, {std::nullopt, std::nullopt, true}, quiet));
  EXPECT_FALSE(quiet.changed);
  EXPECT_EQ(app->undo_mgr().undo_depth(), depth);

  // Emptied and closed: deleted; an undo brings it back.
  tkb::edit_piano_keyboard(*app, id);
  // The dots are cleared directly in the working copy, and the commit decides what that means. An
  // empty diagram is removed instead of stored, and the remembered id and the selection that named
  // it go with it.
  m().keyboard_editor->data.keys.clear();
  EXPECT_TRUE(tkb::commit_piano_keyboard_editor(*app));
  EXPECT_FALSE(doc_has("piano_keyboards_map", id));
  EXPECT_FALSE(m().remembered_keyboard);
  EXPECT_FALSE(app->selection);
  ca::perform_undo(*app);
  EXPECT_TRUE(doc_has("piano_keyboards_map", id));
}

// Applies the buttons to a bare record without app or panel, which shows the range rules on their
// own. A dot that leaves the keyboard is dropped and not held at the edge.
TEST_F(AppTest, KeyboardControls) {
  p::PianoKeyboardData d;
  d.keys = {{0, 1}, {24, 2}};
  // Key 0 would become -1 and is dropped, while 24 becomes 23. The two steps up then take 23 to 24
  // and on to 25, past the last key of two octaves, so no dot is left.
  tkb::apply(tkb::KeyboardControl::TransposeDown, d);
  EXPECT_EQ(d.keys, (std::vector<p::KeyDot>{{23, 2}}));
  tkb::apply(tkb::KeyboardControl::TransposeUp, d);
  tkb::apply(tkb::KeyboardControl::TransposeUp, d);
  EXPECT_TRUE(d.keys.empty());
  d.keys = {{30 - 6, 1}};
  // Growing from two to three octaves keeps the dot on 24 and makes room for key 30. The next
  // press shortens the keyboard again, which removes 30 but keeps 24.
  tkb::apply(tkb::KeyboardControl::Octaves, d);
  EXPECT_EQ(d.octaves, 3);
  EXPECT_EQ(tkb::label(tkb::KeyboardControl::Octaves, d), "3 oct");
  d.keys.push_back({30, 4});
  tkb::apply(tkb::KeyboardControl::Octaves, d);
  EXPECT_EQ(d.keys, (std::vector<p::KeyDot>{{24, 1}}));
  tkb::apply(tkb::KeyboardControl::Hand, d);
  EXPECT_EQ(tkb::label(tkb::KeyboardControl::Hand, d), "LH");
  // The bytes E2 99 AD are the flat sign in UTF-8. The space after them ends the escape, so this
  // literal needs no split.
  EXPECT_EQ(tkb::label(tkb::KeyboardControl::TransposeDown, d), "\xE2\x99\xAD down");
}

TEST_F(AppTest, KeyboardStyle) {
  // 9 is above the permitted scale and is saved as 1.5. False means just that no diagram was
  // changed; the style is saved all the same.
  m().piano.keyboard.scale = 9;
  EXPECT_FALSE(tkb::apply_piano_keyboard_style(*app));  // no target, but saved
  EXPECT_EQ(app->history().config.last_piano_keyboard_scale, 1.5f);
  auto id = tkb::place_keyboard_from_dial(*app, 0, 0.1f, 0.1f, 0, 0, 612, 792);
  // With the selection cleared, the diagram can be reached only through the remembered id.
  app->selection.reset();
  EXPECT_TRUE(tkb::arm_piano_keyboard_hand(*app, p::KeyboardHand::Left));  // the remembered diagram
  EXPECT_EQ(stored<p::PianoKeyboardData>("piano_keyboards_map", id)->hand, p::KeyboardHand::Left);
  EXPECT_FALSE(tkb::arm_piano_keyboard_hand(*app, p::KeyboardHand::Left));  // nothing differs
  put_bytes("piano_keyboards_map", "keyboard-bad", {1});
  // The remembered id now names an entry that cannot be decoded. Restyling has to give up and
  // return false instead of writing a default diagram over it.
  m().remembered_keyboard = "keyboard-bad";
  EXPECT_FALSE(tkb::arm_piano_keyboard_labels(*app, p::KeyLabels::Pitches));
  {
    auto t = app->doc().transact();
    auto found = tkb::piano_keyboard_at(app->doc(), t, 0, 0.1f, 0.1f, 612, 792, 2);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, id);
    EXPECT_FALSE(tkb::piano_keyboard_at(app->doc(), t, 1, 0.1f, 0.1f, 612, 792, 2));
    EXPECT_FALSE(tkb::piano_keyboard_at(app->doc(), t, 0, 0.9f, 0.9f, 612, 792, 2));
  }
  // The temporary transaction lives until the end of the full expression, so the fetched value is
  // still valid while decode reads it.
  EXPECT_FALSE(tkb::decode(*app->doc().transact().get(*app->doc().get_map("piano_keyboards_map"), "keyboard-bad")));
}

// ---------------------------------------------------------------------------------------------
// Guides

TEST_F(AppTest, GuideDragsAndPendingDial) {
  // Without a second point the pedal line gets a default length of 0.2 of the page width, so 0.5
  // becomes 0.7. Starting at 0.9 it would reach 1.1 and is cut at the page edge, 1.0.
  auto id = tgd::finish_piano_guide_drag(*app, p::PianoGuideKind::PedalLine, 0, std::nullopt, {0.5f, 0.3f}, 612, 792);
  ASSERT_TRUE(id);
  auto g = app->sidecar().piano_guides.at(*id);
  EXPECT_NEAR(g.end.x, 0.7f, 1e-6);
  EXPECT_EQ(g.end.y, 0.3f);
  EXPECT_EQ(id->size(), 48u);
  EXPECT_TRUE(g.notches.empty());
  id = tgd::finish_piano_guide_drag(*app, p::PianoGuideKind::PedalLine, 0, std::nullopt, {0.9f, 0.3f}, 612, 792);
  EXPECT_EQ(app->sidecar().piano_guides.at(*id).end.x, 1.0f);

  const size_t guides = doc_len("piano_guides_map");
  // The points are 0.005 * 612, or about 3 units, apart. That is too short for a drag, so no guide
  // is even left waiting. The next call uses 20 units and passes.
  EXPECT_FALSE(tgd::finish_piano_guide_drag(*app, p::PianoGuideKind::Substitution, 0, PagePoint{0.505f, 0.5f},
                                            {0.5f, 0.5f}, 612, 792));
  EXPECT_FALSE(m().pending_guide);
  EXPECT_FALSE(tgd::finish_piano_guide_drag(*app, p::PianoGuideKind::Substitution, 0,
                                            PagePoint{0.5f + 20.0f / 612, 0.5f}, {0.5f, 0.5f}, 612, 792));
  // A substitution guide is held back until its dial is answered, so nothing is in the document
  // yet. A pedal line, as above, is written at once.
  ASSERT_TRUE(m().pending_guide);
  EXPECT_FALSE(m().pending_guide->dial_anchor);
  EXPECT_EQ(doc_len("piano_guides_map"), guides);
  id = tgd::resolve_piano_guide_dial(*app);
  ASSERT_TRUE(id);
  EXPECT_EQ(m().targets.piano_guide, id);
  // Resolving uses up the pending guide, so a second call has nothing to write. This keeps one
  // drag from giving two guides.
  EXPECT_FALSE(tgd::resolve_piano_guide_dial(*app));
  tgd::finish_piano_guide_drag(*app, p::PianoGuideKind::HandDistribution, 0, PagePoint{0.9f, 0.9f}, {0.5f, 0.5f},
                               612, 792);
  tgd::cancel_piano_guide_dial(*app);
  EXPECT_FALSE(tgd::resolve_piano_guide_dial(*app));
  // Of the drags since the count was taken, one was too short, one was resolved and one was
  // cancelled, so exactly one guide was added.
  EXPECT_EQ(doc_len("piano_guides_map"), guides + 1);

  // A dial answer goes into the armed style and the user state.
  tgd::finish_piano_guide_drag(*app, p::PianoGuideKind::Substitution, 0, PagePoint{0.9f, 0.9f}, {0.5f, 0.5f}, 612,
                               792);
  id = tgd::answer_piano_guide_dial(*app, 7);
  EXPECT_EQ(app->sidecar().piano_guides.at(*id).style.substitution, p::SubstitutionMark::ThumbUnder);
  EXPECT_EQ(app->history().config.last_piano_guide_style.substitution, p::SubstitutionMark::ThumbUnder);
}

TEST_F(AppTest, GuideWidthAndUndoSteps) {
  // The written width is held between 0.5 and 6, and NaN becomes 1.5. The correction applies to
  // the new guide alone; the armed value stays as it was.
  struct Case {
    float armed, want;
  } cases[] = {{10, 6}, {NAN, 1.5f}, {0.1f, 0.5f}};
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    m().piano.guide_width = c.armed;
    ids.push_back(tgd::write_new_piano_guide(*app, p::PianoGuideKind::PedalLine, 0, {}, {0.1f, 0.1f}, {0.3f, 0.1f}));
    EXPECT_EQ(app->sidecar().piano_guides.at(ids.back()).width, c.want);
    // NaN is not equal to itself, so that case needs isnan instead of a plain comparison.
    EXPECT_TRUE(std::isnan(c.armed) ? std::isnan(m().piano.guide_width) : m().piano.guide_width == c.armed);
    // The guides are 100 ms apart, and still the undo below removes just the last one: each new
    // guide is an undo step of its own.
    clock->advance(100ms);
  }
  ca::perform_undo(*app);
  EXPECT_FALSE(doc_has("piano_guides_map", ids[2]));
  EXPECT_TRUE(doc_has("piano_guides_map", ids[1]));
}

TEST_F(AppTest, GuideHitAndSelection) {
  put_bytes("piano_guides_map", "0-bad", {3, 3});
  auto id = tgd::write_new_piano_guide(*app, p::PianoGuideKind::Substitution, 0, {}, {0.1f, 0.5f}, {0.5f, 0.5f});
  auto t = app->doc().transact();
  // Page 1000 x 1000 page units drawn at scale 2 (2000 screen points).
  auto at = [&](float x, float y, uint16_t page = 0) {
    return tgd::piano_guide_hit(app->doc(), t, page, x, y, 2000, 2000, 2);
  };
  // 4.5 page units at scale 2 are 9 screen points, still within reach of the end handle. The reach
  // is measured on the screen, not on the page.
  auto end9 = at(0.5f + 4.5f / 1000, 0.5f);
  ASSERT_TRUE(end9);
  EXPECT_EQ(end9->second, tgd::PianoGuidePart::end());
  auto end11 = at(0.5f, 0.5f + 5.5f / 1000);  // 11 screen points: the handle is missed, the body is hit
  ASSERT_TRUE(end11);
  EXPECT_EQ(end11->second, tgd::PianoGuidePart::body());
  EXPECT_FALSE(at(0.3f, 0.5f, 1));
  EXPECT_EQ(tgd::piano_guide_at(app->doc(), t, 0, 0.1f, 0.5f, 2000, 2000, 2),
            SelectedItem(SelectedKind::PianoGuideStart, id));

  // selection_for and selected_piano_guide are inverses, and the notch index survives the round
  // trip. An item of another kind gives no guide even when its id matches.
  auto sel = tgd::selection_for("g", tgd::PianoGuidePart::at_notch(3));
  EXPECT_EQ(sel, SelectedItem::piano_guide_notch("g", 3));
  EXPECT_EQ(tgd::selected_piano_guide(sel), (std::pair{std::string("g"), tgd::PianoGuidePart::at_notch(3)}));
  EXPECT_FALSE(tgd::selected_piano_guide(SelectedItem(SelectedKind::PianoStamp, "g")));
  t.end();
  // A new document has no guide map yet. The search must return nothing and not assume that the
  // map exists.
  ydoc::Doc empty;
  auto te = empty.transact();
  EXPECT_FALSE(tgd::piano_guide_hit(empty, te, 0, 0.3f, 0.5f, 2000, 2000, 2));
}

TEST_F(AppTest, PedalLineClick) {
  // A pedal line 500 page units long on a 1000-unit page at scale 1.
  auto line = tgd::write_new_piano_guide(*app, p::PianoGuideKind::PedalLine, 0, {}, {0.2f, 0.5f}, {0.7f, 0.5f});
  auto subst = tgd::write_new_piano_guide(*app, p::PianoGuideKind::Substitution, 0, {}, {0.2f, 0.8f}, {0.7f, 0.8f});
  ca::FrameCtx frame;
  // True means that the click was used up by a pedal line. On false the caller can still treat it
  // as something else, such as the start of a drag.
  auto click = [&](float x, float y) { return tgd::pedal_line_click(*app, 0, x, y, 1000, 1000, 1, frame); };
  // Writing the guides may have selected one, so the selection is cleared to show that the click
  // itself selects the line.
  app->selection.reset();
  EXPECT_FALSE(click(0.45f, 0.8f));  // a substitution guide
  EXPECT_FALSE(click(0.7f, 0.5f));   // the end handle
  EXPECT_TRUE(click(0.45f, 0.5f));   // the body at the fraction 0.5
  // The click at x = 0.45 on a line from 0.2 to 0.7 is at (0.45 - 0.2) / 0.5 = 0.5 of its length.
  // Notches are stored as such fractions, not as page positions.
  EXPECT_EQ(app->sidecar().piano_guides.at(line).notches, (std::vector<float>{0.5f}));
  EXPECT_EQ(app->selection, SelectedItem(SelectedKind::PianoGuide, line));
  EXPECT_TRUE(frame.changed);
  EXPECT_TRUE(click(0.45f, 0.496f));  // on the notch: removed
  EXPECT_TRUE(app->sidecar().piano_guides.at(line).notches.empty());

  // A notch at 0.46 is 20 units from a click at 0.5: too far to hit, too near for a new notch.
  auto g = app->sidecar().piano_guides.at(line);
  // 0.46 of the 500-unit line is 230 units from its start and the click is at 250. The spacing is
  // measured in units along the line, not in fractions.
  g.notches = {0.46f};
  tgd::write_piano_guide(*app, g);
  // An unrelated item is selected first, so that a refused click can be seen to leave the
  // selection alone.
  app->selection = SelectedItem(SelectedKind::Stroke, "s");
  EXPECT_FALSE(click(0.45f, 0.5f));
  EXPECT_EQ(app->selection, SelectedItem(SelectedKind::Stroke, "s"));
  (void)subst;
}

// A selected guide, or a part of one, comes before the remembered guide. The remembered one, here
// the last written, is used when the selection is something else.
TEST_F(AppTest, GuideTargetAndArming) {
  auto hand = tgd::write_new_piano_guide(*app, p::PianoGuideKind::HandDistribution, 0, {}, {0.1f, 0.1f},
                                         {0.3f, 0.3f});
  auto pedal = tgd::write_new_piano_guide(*app, p::PianoGuideKind::PedalLine, 0, {}, {0.1f, 0.5f}, {0.3f, 0.5f});
  app->selection = SelectedItem(SelectedKind::Stroke, "s");
  EXPECT_EQ(tgd::piano_guide_target(*app), pedal);  // the remembered id
  app->selection = SelectedItem::piano_guide_notch(hand, 0);
  EXPECT_EQ(tgd::piano_guide_target(*app), hand);

  // All style fields are armed at once, but a guide takes over only those that suit its kind. The
  // hand guide gets colour and width while its style stays at the defaults; the pedal line gets
  // half_pedal but not dashed.
  m().piano.guide_color = {1, 1, 1, 255};
  m().piano.guide_width = 4;
  m().piano.guide_style.half_pedal = true;
  m().piano.guide_style.dashed = true;
  m().piano.guide_style.hand = p::HandMark::ChordSplit;
  EXPECT_TRUE(tgd::apply_piano_guide_arming(*app));
  auto h = app->sidecar().piano_guides.at(hand);
  EXPECT_EQ(h.color, (Color{1, 1, 1, 255}));
  EXPECT_EQ(h.width, 4);
  EXPECT_EQ(h.style, p::PianoGuideStyle{});
  EXPECT_FALSE(tgd::apply_piano_guide_arming(*app));  // nothing differs now
  app->selection = SelectedItem(SelectedKind::PianoGuideEnd, pedal);
  EXPECT_TRUE(tgd::apply_piano_guide_arming(*app));
  EXPECT_TRUE(app->sidecar().piano_guides.at(pedal).style.half_pedal);
  EXPECT_FALSE(app->sidecar().piano_guides.at(pedal).style.dashed);
  EXPECT_EQ(app->history().config.last_piano_guide_width, 4);

  // A tool change forgets the remembered guide and keyboard and drops a pending guide.
  tgd::finish_piano_guide_drag(*app, p::PianoGuideKind::Substitution, 0, PagePoint{0.9f, 0.9f}, {0.5f, 0.5f}, 612,
                               792);
  // The value is a made-up id. Forgetting it must not depend on a diagram with that id being in
  // the document.
  m().remembered_keyboard = "k";
  app->current_tool = client::tools::ToolType::PianoPedal;
  client::app::note_tool_change(*app);
  EXPECT_FALSE(m().pending_guide);
  EXPECT_FALSE(m().targets.piano_guide);
  EXPECT_FALSE(m().remembered_keyboard);
}

}  // namespace
}  // namespace edit_test
