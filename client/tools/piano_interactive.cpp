/*
 * Places, finds and edits touch marks and harmony marks, which share one record type and one
 * document map and differ in the variant they hold. Dial results first update the armed values in
 * the markup state, and the mark is then built from those values, so a pick also applies to later
 * marks. Placing a mark selects it. Edits look up the target in the sidecar snapshot and write the
 * changed record back through write_piano_mark.
 */
#include "client/tools/piano_interactive.h"

#include "client/app/markup_ops.h"
#include "client/tools/tool_edit.h"
#include "shared/sys/uuid.h"

namespace client::tools::piano_interactive {

using shared::piano::HarmonyVariant;
using shared::piano::TouchVariant;
using shared::tools::SelectedItem;
using shared::tools::SelectedKind;
namespace pi = shared::piano_interactive;

namespace {
constexpr std::string_view kMap = "piano_marks_map";
}

std::optional<PianoMarkData> decode(const ydoc::ValueView& value) { return model::decode_value<PianoMarkData>(value); }

void write_piano_mark(PdfViewerApp& app, const PianoMarkData& record) { app.write_one_step(record); }

// Color and size come from the armed stamp settings, not from the piano state. The position is
// stored as page fractions, which piano_mark_at multiplies by the page size again.
std::string place_piano_mark(PdfViewerApp& app, uint16_t page, shared::piano::PianoMark mark, float x, float y) {
  auto& m = app::markup(app);
  PianoMarkData d;
  d.id = "pianomark-" + shared::sys::new_uuid_v4();
  d.author = app.user_name();
  d.page_index = page;
  d.pos = {x, y};
  d.mark = std::move(mark);
  d.color = m.stamp_color;
  d.size = m.stamp_size;
  write_piano_mark(app, d);
  app.selection = SelectedItem(SelectedKind::PianoMark, d.id);
  app.last_placed = app.selection;
  return d.id;
}

std::string place_touch_from_dial(PdfViewerApp& app, uint16_t page, float x, float y, shared::piano::DragVector drag) {
  auto& m = app::markup(app);
  // Slots 0 to 3 are cast straight to the enum. A missing or larger slot keeps the armed touch,
  // and the mark is placed with that.
  if (auto slot = shared::piano::touch_dial_pick(drag); slot && *slot < 4)
    m.piano.touch = static_cast<shared::piano::TouchMark>(*slot);
  return place_piano_mark(app, page, TouchVariant{m.piano.touch}, x, y);
}

std::string place_harmony_from_dial(PdfViewerApp& app, uint16_t page, const shared::piano::HarmonyDialTrack& track,
                                    float x, float y) {
  auto& m = app::markup(app);
  // Only numeral and figure come from the dial; the voice stays as armed. A track that resolves to
  // nothing places the armed harmony unchanged.
  if (auto r = pi::resolve(track)) {
    m.piano.numeral = r->numeral;
    m.piano.figure = r->figure;
  }
  return place_piano_mark(app, page, HarmonyVariant{armed_harmony(app)}, x, y);
}

std::optional<PianoMarkData> piano_mark_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page, float x,
                                           float y, float w, float h, float scale) {
  auto map = doc.get_map(kMap);
  if (!map) return std::nullopt;
  // The test runs at screen scale, so w and h must be the drawn page size to match size * scale.
  // With w = 1200 and x = 0.25 the point is at 300, and a mark of size 10 at scale 2 is tested as
  // 20.
  const float px = x * w, py = y * h;
  std::optional<PianoMarkData> found;
  txn.for_each(*map, [&](std::string_view, const ydoc::ValueView& v) {
    if (found) return;
    auto d = decode(v);
    if (!d || d->page_index != page) return;
    if (pi::hit(d->mark, d->pos.x * w, d->pos.y * h, d->size * scale, px, py)) found = std::move(*d);
  });
  return found;
}

void move_in(ydoc::Doc& doc, ydoc::TransactionMut& txn, sidecar::RecordMap<PianoMarkData>& snapshot,
             std::string_view id, size_t page_count, float dx, float dy) {
  move_point_record(doc, txn, kMap, snapshot, id, page_count, dx, dy);
}

bool owns(uint8_t tool, const PianoMarkData& record) {
  const bool touch = shared::piano::is_touch(record.mark);
  // A mark that is not a touch counts as harmony, so each mark belongs to exactly one of the two
  // tools.
  return (tool == kTouchTool && touch) || (tool == kHarmonyTool && !touch);
}

HarmonyMark armed_harmony(PdfViewerApp& app) {
  const auto& p = app::markup(app).piano;
  return HarmonyMark{p.numeral, p.figure, p.voice};
}

// A selected touch mark, or a selected id absent from the snapshot, falls through to the armed
// harmony.
HarmonyMark shown_harmony(PdfViewerApp& app) {
  if (app.selection && app.selection->kind == SelectedKind::PianoMark) {
    auto it = app.sidecar().piano_marks.find(app.selection->id);
    if (it != app.sidecar().piano_marks.end())
      if (auto* h = std::get_if<HarmonyVariant>(&it->second.mark)) return h->harmony;
  }
  return armed_harmony(app);
}

std::optional<std::string> piano_mark_target(PdfViewerApp& app) { return edit_target(app, SelectedKind::PianoMark); }

bool update_piano_mark(PdfViewerApp& app, std::string_view id,
                       const std::function<std::optional<PianoMarkData>(const PianoMarkData&)>& change) {
  return update_record(app.sidecar().piano_marks, id, change, [&](const PianoMarkData& d) { write_piano_mark(app, d); });
}

// The voice is armed first, so it holds for the next mark even when there is no target or the
// target is a touch mark.
void set_harmony_voice(PdfViewerApp& app, shared::piano::VoiceBalance voice, app::FrameCtx& frame) {
  app::markup(app).piano.voice = voice;
  auto target = piano_mark_target(app);
  if (!target) return;
  auto it = app.sidecar().piano_marks.find(*target);
  if (it == app.sidecar().piano_marks.end() || shared::piano::is_touch(it->second.mark)) return;
  update_piano_mark(app, *target, [voice](const PianoMarkData& d) { return pi::with_voice(d, voice); });
  frame.changed = true;
}

void cycle_harmony_voice(PdfViewerApp& app, app::FrameCtx& frame) {
  // Steps on from the voice on show, so with a harmony mark selected the cycle continues from that
  // mark's voice, not the armed one.
  set_harmony_voice(app, pi::next(shown_harmony(app).voice), frame);
}

}  // namespace client::tools::piano_interactive
