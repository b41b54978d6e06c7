/*
 * Carries out what the toolbars and the bottom bar ask for: switching rows, zooming, turning
 * pages, choosing tips and closing the document. Row and bar switches exist twice, live in
 * app.tools.switches and saved in the history's config, and the setters write both before saving.
 * Page commands only set the target on the board and leave a pending scroll for it. Tips hang on
 * the armed tool: keep_tip_in_step notices a change and rolls a new index, which current_tip turns
 * into text.
 */
#include "client/actions/toolbar_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "client/actions/documents.h"
#include "client/actions/frame_driver.h"
#include "client/actions/leaving.h"
#include "client/app/markup_ops.h"
#include "client/sync/room_sync.h"
#include "client/tools/piano_keyboard.h"
#include "client/tools/string_tools.h"

namespace client::app {

using tools::ToolType;

// ---------------------------------------------------------------------------------------------
// Row switches

void set_secondary_toolbar(PdfViewerApp& app, InstrumentRow row, bool on) {
  auto& sw = app.tools.switches;
  // The row's numeric value is the index here, so this order has to match InstrumentRow, and a new
  // row needs its own slot.
  std::array<bool*, 4> flags = {&sw.show_guitar_toolbar, &sw.show_music_toolbar, &sw.show_violin_toolbar,
                                &sw.show_piano_toolbar};
  *flags[static_cast<size_t>(row)] = on;
  // Switching a row on clears the other three; switching one off leaves them as they are. With
  // Violin showing, turning Piano on leaves only the piano flag set.
  if (on)
    for (size_t i = 0; i < flags.size(); ++i)
      if (i != static_cast<size_t>(row)) *flags[i] = false;
  // Tested after the flags have settled, so a violin or piano tool is disarmed both when its own
  // row is switched off and when another row displaces it. Otherwise a tool would stay armed with
  // no visible button.
  if (tools::is_violin_only(app.current_tool) && !sw.show_violin_toolbar) app.current_tool = ToolType::None;
  if (tools::is_piano_only(app.current_tool) && !sw.show_piano_toolbar) app.current_tool = ToolType::None;
  // Copies all four flags, not just the requested one, because opening a row may have cleared
  // another.
  auto& c = app.history().config;
  c.show_guitar_toolbar = sw.show_guitar_toolbar;
  c.show_music_toolbar = sw.show_music_toolbar;
  c.show_violin_toolbar = sw.show_violin_toolbar;
  c.show_piano_toolbar = sw.show_piano_toolbar;
  app.history().save();
}

void set_guitar_toolbar(PdfViewerApp& app, bool on) { set_secondary_toolbar(app, InstrumentRow::Guitar, on); }
void set_music_toolbar(PdfViewerApp& app, bool on) { set_secondary_toolbar(app, InstrumentRow::Music, on); }
void set_violin_toolbar(PdfViewerApp& app, bool on) { set_secondary_toolbar(app, InstrumentRow::Violin, on); }
void set_piano_toolbar(PdfViewerApp& app, bool on) { set_secondary_toolbar(app, InstrumentRow::Piano, on); }

// The live switch and the saved setting are separate copies. Setting only the first would lose the
// choice at the next start; setting only the second would not show now. The other single-switch
// setters follow the same pattern.
void set_violin_toolbar_grouped(PdfViewerApp& app, bool grouped) {
  app.tools.switches.violin_toolbar_grouped = grouped;
  app.history().config.violin_toolbar_grouped = grouped;
  app.history().save();
}

void set_piano_toolbar_grouped(PdfViewerApp& app, bool grouped) {
  app.tools.switches.piano_toolbar_grouped = grouped;
  app.history().config.piano_toolbar_grouped = grouped;
  app.history().save();
}

void set_tip_bar(PdfViewerApp& app, bool on) {
  app.tools.switches.show_tip_bar = on;
  app.history().config.show_tip_bar = on;
  app.history().save();
}

void set_bottom_bar(PdfViewerApp& app, bool on) {
  app.tools.switches.show_bottom_bar = on;
  app.history().config.show_bottom_bar = on;
  app.history().save();
}

void open_preferences(PdfViewerApp& app) {
  auto& w = app.status.windows;
  // Cleared only on the step from closed to open, so asking again while the window is up keeps the
  // values gathered so far.
  if (!w.preferences_open) w.preference_peaks = {};
  w.preferences_open = true;
}

bool rows_visible(const PdfViewerApp& app) { return !app.read_only && !app.status.windows.full_screen; }

// ---------------------------------------------------------------------------------------------
// Zoom and pages

void zoom_step(PdfViewerApp& app, float factor) { zoom_by(app, factor); }

void zoom_reset_to_one(PdfViewerApp& app) { zoom_reset(app); }

void set_zoom_percent(PdfViewerApp& app, double percent) {
  // Clamping lets NaN through, so it has to be stopped here. Infinity is ignored too and does not
  // become 500.
  if (!std::isfinite(percent)) return;
  // Clamps in percent, then converts to a factor: 150 gives 1.5, and 900 is held at 500 and gives
  // 5.0.
  set_zoom(app, static_cast<float>(clamp_zoom_percent(percent) / 100.0));
}

double clamp_zoom_percent(double percent) { return std::clamp(percent, 20.0, 500.0); }

// Rounds to the nearest whole percent, so a zoom of 1.256 reads as 126 where truncation would give
// 125.
long zoom_percent(float zoom) { return std::lround(static_cast<double>(zoom) * 100.0); }

size_t page_count(const PdfViewerApp& app) { return app.document.pages.page_sizes.size(); }

namespace {
void go_to(PdfViewerApp& app, size_t page) {
  // The current page changes at once, without waiting for the scroll, so a second step made before
  // the board has moved counts on from the new page.
  app.board.current_page = page;
  app.board.pending_page_scroll = page;
}
}  // namespace

bool next_page(PdfViewerApp& app) {
  const size_t n = page_count(app);
  // Pages count from 0: with 3 pages, index 2 gives 3 >= 3 and stays put. An empty document also
  // returns false.
  if (app.board.current_page + 1 >= std::max<size_t>(n, 1)) return false;
  go_to(app, app.board.current_page + 1);
  return true;
}

bool previous_page(PdfViewerApp& app) {
  // The index is unsigned, so stepping back from 0 would wrap to a huge page number.
  if (app.board.current_page == 0) return false;
  go_to(app, app.board.current_page - 1);
  return true;
}

void go_to_page_number(PdfViewerApp& app, double number) {
  const size_t n = page_count(app);
  // Besides having nowhere to go, an empty document would give the clamp below an upper bound of 0
  // under a lower bound of 1, which std::clamp does not allow.
  if (n == 0) return;
  // Takes a number counted from 1 and stores an index counted from 0. With 12 pages, 7.4 becomes
  // page 7 and index 6, 40 becomes index 11 and -3 becomes index 0. A NaN or infinite number goes
  // to the first page.
  const double v = std::isfinite(number) ? std::clamp(std::round(number), 1.0, static_cast<double>(n)) : 1.0;
  go_to(app, static_cast<size_t>(v) - 1);
}

// ---------------------------------------------------------------------------------------------
// Tips

namespace {

// These tables hold views of string literals, which live as long as the program, so the spans from
// tips_for stay valid. Each size is written out: an extra tip fails to compile, while a size left
// too large adds an empty tip at the end.
constexpr std::array<std::string_view, 6> kNone = {
    "💡 Hold Space or use the middle mouse button to drag and pan across the score.",
    "💡 Hold Ctrl (or Cmd) and scroll the mouse wheel to zoom in and out smoothly.",
    "💡 Press Ctrl+0 (or Cmd+0) to reset the document zoom to 100%.",
    "💡 Moving your mouse across the score broadcasts your live cursor position and name to everyone in the room.",
    "💡 Use 'Mine Only' in the View menu to focus on your own annotations during rehearsals.",
    "💡 Pick a tool from the toolbox above to start annotating the score.",
};
constexpr std::array<std::string_view, 3> kEraser = {
    "💡 Click and drag across drawn ink strokes to erase them cleanly as you go.",
    "💡 Click a stamp, a text box or a diagram to delete it outright.",
    "💡 Erased the wrong thing? Ctrl+Z (or Cmd+Z) puts it straight back.",
};
constexpr std::array<std::string_view, 4> kMover = {
    "💡 Click any annotation to select it, then drag it to move it or drag a handle to resize it.",
    "💡 Select an annotation and its colour, size and notation settings appear in this bar, ready to change.",
    "💡 Double-click any fretboard diagram to re-open the interactive chord grid editor.",
    "💡 Press Escape to clear the selection and put these settings away.",
};
constexpr std::array<std::string_view, 3> kViolinShift = {
    "💡 Drag from the note a finger leaves to the note it lands on to draw a shift guide.",
    "💡 Dashed is a clean technical shift; Wavy is a portamento the audience should hear.",
    "💡 Turn on the ghost note to show where the old finger arrives before the new one drops.",
};
constexpr std::array<std::string_view, 3> kViolinBowRuler = {
    "💡 Drag across a phrase to lay a bow division ruler along it; a click lays a short one.",
    "💡 Pick how much bow the phrase spends, and where the bow meets the string: Tasto, Ord. or Pont.",
    "💡 Ticks split the lane into equal parts of the bow, one per beat or note group.",
};
constexpr std::array<std::string_view, 3> kViolinFingerboard = {
    "💡 Click the score to drop a fingerboard diagram in the armed pattern, then tap its grid to place fingers.",
    "💡 Tap beside two touching fingers to bracket the half step; tap a finger again for the next one.",
    "💡 Double-click a diagram, or use Edit Grid, to change a pattern already on the page.",
};
constexpr std::array<std::string_view, 2> kViolinHarmonic = {
    "💡 Click a note to mark a harmonic: a natural ◊ on an open string, or an artificial one on a stopped note.",
    "💡 Touch 4th sounds two octaves above the stopped note; turn on Sounding pitch to print it.",
};
constexpr std::array<std::string_view, 3> kPianoFingering = {
    "💡 Press beside a note and drag toward a finger on the dial: 1–5, R1–R5 or L1–L5. Release to stamp it.",
    "💡 A quick tap stamps the last finger you picked again; R and L numbers come in their hand's colour.",
    "💡 ( ) brackets the number as an editor's suggestion rather than the composer's.",
};
constexpr std::array<std::string_view, 2> kPianoSubstitution = {
    "💡 Drag from the first finger's note to the second's; the dial opens where you let go. Drag toward 5–4, 1–2, thumb under (1_) or a crossing (3^).",
    "💡 A tap in the dial's middle, or a press anywhere else, keeps the last mark you picked.",
};
constexpr std::array<std::string_view, 2> kPianoPedalLine = {
    "💡 Drag under the bars the pedal holds: a hook down, the line, a hook up. A click places one a fifth of the page wide.",
    "💡 Click the line where the pedal changes to add a notch; drag a notch to move it, click it to remove it.",
};
constexpr std::array<std::string_view, 2> kPianoPedal = {
    "💡 Press under a note and drag toward Ped., *, U.C., T.C. or Sost. on the dial; release to stamp it. A tap repeats the last one.",
    "💡 Click a Ped. again to turn it into its release, and a U.C. into a T.C.",
};
constexpr std::array<std::string_view, 2> kPianoHands = {
    "💡 Drag along the notes one hand takes; on the dial pick RH or LH for a bracket, Up or Down for a clef crossing, or Split.",
    "💡 A clef crossing's arrow points up or down whichever way you dragged; a tap in the dial's middle keeps the last mark.",
};
constexpr std::array<std::string_view, 2> kPianoTouch = {
    "💡 Press over a note and drag to a wedge: Drop for arm weight, Lift for a wrist lift, Roll for a drop-roll, Cant. to sing the top voice.",
    "💡 A quick tap places the last touch mark again.",
};
constexpr std::array<std::string_view, 2> kPianoKeyboard = {
    "💡 Press where the diagram goes and drag to a hand shape: five-finger, a triad or its inversions, or an octave.",
    "💡 Edit Keys (or a double-click on a diagram) opens its keys: click one for the thumb, again for the next finger.",
};
constexpr std::array<std::string_view, 2> kPianoHarmony = {
    "💡 Drag from the chord to a numeral, and on out to a figure to add its inversion: V then 6/5 is V six-five.",
    "💡 The Voice chip marks which voice should sing over the others; a tap repeats the last numeral.",
};

// current_tip returns a reference, so the empty answer needs an object that outlives the call.
const std::string_view kNoTip;

// n must be at least 1: zero would divide by zero in the first branch and wrap n - 1 in the last.
// roll_tip returns early for an empty list.
uint64_t random_below(PdfViewerApp& app, uint64_t n) {
  // The replaceable source is reduced once more, so an answer outside the range still gives a
  // valid index: 7 with n = 3 becomes 1.
  if (auto& f = app.toolbars.random_below) return f(n) % n;
  // Seeded once per thread and then reused, so later calls continue one sequence.
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  return std::uniform_int_distribution<uint64_t>(0, n - 1)(gen);
}

}  // namespace

std::span<const std::string_view> tips_for(ToolType tool) {
  switch (tool) {
    case ToolType::None: return kNone;
    case ToolType::Eraser: return kEraser;
    case ToolType::Mover: return kMover;
    case ToolType::ViolinShift: return kViolinShift;
    case ToolType::ViolinBowRuler: return kViolinBowRuler;
    case ToolType::ViolinFingerboard: return kViolinFingerboard;
    case ToolType::ViolinHarmonic: return kViolinHarmonic;
    case ToolType::PianoFingering: return kPianoFingering;
    case ToolType::PianoSubstitution: return kPianoSubstitution;
    case ToolType::PianoPedalLine: return kPianoPedalLine;
    case ToolType::PianoPedal: return kPianoPedal;
    case ToolType::PianoHands: return kPianoHands;
    case ToolType::PianoTouch: return kPianoTouch;
    case ToolType::PianoKeyboard: return kPianoKeyboard;
    case ToolType::PianoHarmony: return kPianoHarmony;
    // A tool without its own table gets an empty span, which roll_tip, advance_tip and current_tip
    // each handle. A tool that gains tips needs a case above as well as a table.
    default: return {};
  }
}

// Holds whether something is selected, not what: moving from one selected mark to another leaves
// the key equal and the tip in place.
std::pair<ToolType, bool> tip_key(const PdfViewerApp& app) { return {app.current_tool, app.selection.has_value()}; }

void roll_tip(PdfViewerApp& app) {
  const uint64_t n = tips_for(app.current_tool).size();
  auto& index = app.tools.tip_index;
  if (n == 0) {
    index = 0;
    return;
  }
  uint64_t r = random_below(app, n);
  // Avoids showing the same tip twice running. With 3 tips, index 2 and a roll of 2, the result is
  // 0. The old index is reduced first because it may come from a longer list: 5 counts as 2 here.
  // With a single tip the step lands on 0 again.
  if (r == index % n) r = (r + 1) % n;
  index = r;
}

void advance_tip(PdfViewerApp& app) {
  const uint64_t n = tips_for(app.current_tool).size();
  auto& index = app.tools.tip_index;
  // Goes through the list in order, unlike roll_tip, and wraps: of 6 tips, index 5 is followed by
  // 0. An empty list is tested first because the remainder by zero is undefined.
  index = n == 0 ? 0 : (index + 1) % n;
}

const std::string_view& current_tip(const PdfViewerApp& app) {
  const auto tips = tips_for(app.current_tool);
  if (tips.empty()) return kNoTip;
  // The index may still belong to the previous tool's list until keep_tip_in_step has run. Index 5
  // from a list of 6 read against a list of 4 shows tip 1 instead of running past the end.
  return tips[app.tools.tip_index % tips.size()];
}

bool keep_tip_in_step(PdfViewerApp& app) {
  const auto [tool, selected] = tip_key(app);
  auto& t = app.toolbars;
  // An unchanged key returns before any roll; without this, every call would swap the tip while
  // the user is reading it.
  if (tool == t.tip_key_tool && selected == t.tip_key_selected) return false;
  // The new key is stored along with the roll, so the next call with the same tool and selection
  // state finds nothing to do.
  t.tip_key_tool = tool;
  t.tip_key_selected = selected;
  roll_tip(app);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Hands-free pause

bool hands_free_paused(PdfViewerApp& app) { return app.audio.hands_free.is_paused(); }

// ---------------------------------------------------------------------------------------------
// Close

bool close_from_toolbox(PdfViewerApp& app) {
  // When leaving is refused, nothing below has run: the document stays open and the room
  // connection stays up.
  if (!leave_document(app, LeaveReason::Close)) return false;
  save(app);  // the recent item keeps this visit's zoom
  // Has to come before the connection is dropped and the document closed, while the current room
  // and its comments are still there to be copied.
  cache_current_room_comments(app);
  sync::drop_room_connection(app);
  // Last, since the steps above still work on the open document.
  app.close_document();
  return true;
}

}  // namespace client::app
