/*
 * Places, finds and edits fingering and pedal stamps. A placement fills a record from the armed
 * settings in the markup state, writes it, then makes it both the selection and the last placed
 * item. The two dial functions first store a valid pick in that state, so it also stays armed for
 * later placements. A click hit-tests the document in a read transaction, closes it, and then
 * either places a new stamp or rewrites the one it found.
 */
#include "client/tools/piano_stamp.h"

#include "client/app/markup_ops.h"
#include "client/tools/tool_edit.h"
#include "shared/sys/uuid.h"

namespace client::tools::piano_stamp {

using shared::piano::HandPrefix;
using shared::piano::PianoStampFamily;
using shared::piano::PianoSymbol;
using shared::tools::SelectedItem;
using shared::tools::SelectedKind;
namespace ps = shared::piano_stamp;

namespace {
constexpr std::string_view kMap = "piano_stamps_map";
}

void write_piano_stamp(PdfViewerApp& app, const PianoStampData& record) { app.write_one_step(record); }

std::string place_piano_stamp(PdfViewerApp& app, uint16_t page, PianoSymbol symbol, float x, float y) {
  auto& m = app::markup(app);
  PianoStampData d;
  d.id = "piano-" + shared::sys::new_uuid_v4();
  d.author = app.user_name();
  d.page_index = page;
  d.pos = {x, y};
  d.symbol = symbol;
  // Hand and editorial flag are filled for fingerings alone; other stamps keep the record's
  // defaults.
  if (shared::piano::family(symbol) == PianoStampFamily::Fingering) {
    d.hand = m.piano.hand;
    d.editorial = m.piano.editorial;
    // The hand's own colour wins; the armed stamp colour is used when hand_color gives none.
    d.color = ps::hand_color(d.hand).value_or(m.stamp_color);
  } else {
    d.color = m.stamp_color;
  }
  d.size = m.stamp_size;
  write_piano_stamp(app, d);
  app.selection = SelectedItem(SelectedKind::PianoStamp, d.id);
  app.last_placed = app.selection;
  return d.id;
}

std::string place_fingering_from_dial(PdfViewerApp& app, uint16_t page, float x, float y,
                                      shared::piano::DragVector drag) {
  auto& m = app::markup(app);
  // Slots 0 to 14 are accepted. With no pick, or slot 15 and up, the armed fingering and hand stay
  // and are placed as they are.
  if (auto slot = shared::piano::fingering_dial_pick(drag); slot && *slot < 15) {
    auto [sym, hand] = ps::fingering_slot(*slot);
    m.piano.fingering = sym;
    // The hand must be stored before placing, since place_piano_stamp reads it back for the record
    // and its colour.
    m.piano.hand = hand;
  }
  return place_piano_stamp(app, page, m.piano.fingering, x, y);
}

std::string place_pedal_from_dial(PdfViewerApp& app, uint16_t page, float x, float y, shared::piano::DragVector drag) {
  auto& m = app::markup(app);
  if (auto slot = shared::piano::pedal_dial_pick(drag); slot && *slot < 5) m.piano.pedal = ps::pedal_slot(*slot);
  return place_piano_stamp(app, page, m.piano.pedal, x, y);
}

std::optional<PianoStampData> piano_stamp_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page,
                                             FamilyFilter filter, float x, float y, float w, float h, float scale) {
  auto map = doc.get_map(kMap);
  if (!map) return std::nullopt;
  // From normalised to page units: x 0.5 on a page 600 wide gives 300. Stored positions are scaled
  // the same way below, so the hit test compares like with like.
  const float px = x * w, py = y * h;
  std::optional<PianoStampData> found;
  txn.for_each(*map, [&](std::string_view, const ydoc::ValueView& v) {
    // The callback returns nothing that could end the walk, so entries after the first hit are
    // skipped here; where stamps overlap, map order decides.
    if (found) return;
    auto d = model::decode_value<PianoStampData>(v);
    if (!d || d->page_index != page) return;
    const auto fam = shared::piano::family(d->symbol);
    if (filter == FamilyFilter::Fingering && fam != PianoStampFamily::Fingering) return;
    if (filter == FamilyFilter::Pedal && fam != PianoStampFamily::Pedal) return;
    if (ps::hit(*d, d->pos.x * w, d->pos.y * h, d->size * scale, px, py)) found = std::move(*d);
  });
  return found;
}

void move_in(ydoc::Doc& doc, ydoc::TransactionMut& txn, sidecar::RecordMap<PianoStampData>& snapshot,
             std::string_view id, size_t page_count, float dx, float dy) {
  move_point_record(doc, txn, kMap, snapshot, id, page_count, dx, dy);
}

bool piano_stamp_click(PdfViewerApp& app, PianoStampFamily family, uint16_t page, float x, float y, float w, float h,
                       float scale) {
  std::optional<PianoStampData> hit;
  {
    auto txn = app::open_read(app.doc());
    hit = piano_stamp_at(app.doc(), txn, page,
                         family == PianoStampFamily::Fingering ? FamilyFilter::Fingering : FamilyFilter::Pedal, x, y,
                         w, h, scale);
  }  // the read transaction ends before anything is written
  auto& m = app::markup(app);
  if (!hit) {
    place_piano_stamp(app, page, family == PianoStampFamily::Fingering ? m.piano.fingering : m.piano.pedal, x, y);
    return true;
  }
  // A symbol without a flipped form is left alone and the click returns false, so the caller does
  // not mark the frame changed.
  if (ps::flipped(hit->symbol))
    return update_piano_stamp(app, hit->id, [](const PianoStampData& d) { return ps::flipped(d); });
  return false;
}

std::optional<std::string> piano_stamp_target(PdfViewerApp& app) { return edit_target(app, SelectedKind::PianoStamp); }

bool update_piano_stamp(PdfViewerApp& app, std::string_view id,
                        const std::function<std::optional<PianoStampData>(const PianoStampData&)>& change) {
  return update_record(app.sidecar().piano_stamps, id, change, [&](const PianoStampData& d) { write_piano_stamp(app, d); });
}

void arm_piano_editorial(PdfViewerApp& app, app::FrameCtx& frame) {
  auto& m = app::markup(app);
  // The armed flag flips even without a target. A targeted fingering then takes the new value
  // instead of toggling its own: if the armed flag goes from false to true, a stamp that is
  // already editorial stays so.
  m.piano.editorial = !m.piano.editorial;
  auto target = piano_stamp_target(app);
  if (!target) return;
  auto it = app.sidecar().piano_stamps.find(*target);
  if (it == app.sidecar().piano_stamps.end()) return;
  if (shared::piano::family(it->second.symbol) != PianoStampFamily::Fingering) return;
  const bool flag = m.piano.editorial;
  update_piano_stamp(app, *target, [flag](const PianoStampData& d) { return ps::with_editorial(d, flag); });
  frame.changed = true;
}

}  // namespace client::tools::piano_stamp
