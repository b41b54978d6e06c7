/*
 * Places, finds, moves and restyles two kinds of violin mark, harmonics and stamps, each kept as
 * records in its own document map. A click is turned into page fractions and hit-tested under a
 * read transaction; then a new record is written, or a stamp that was hit is flipped. Style
 * changes pick a target mark, build the changed record and write it only if it differs. The move
 * functions work inside the caller's write transaction and update the sidecar mirror themselves,
 * so the document and the mirror stay in step.
 */
#include <algorithm>

#include "client/tools/tool_edit.h"
#include "client/model/map_value.h"
#include "client/tools/string_tools.h"
#include "shared/sys/uuid.h"

namespace client::app {

namespace {

// The map names are part of the stored document: under another name, marks already saved would not
// be found.
constexpr std::string_view kHarmonics = "violin_harmonics_map";
constexpr std::string_view kStamps = "violin_stamps_map";

// Gives the pointer as a fraction of the page, so a mark keeps its place at any zoom. On a page
// spanning x 100 to 500, a pointer at 200 gives 0.25 and one at 50 is clamped to 0. The rect needs
// a width and height above zero, as both are divisors.
vn::Point normalised(ScreenPoint p, ScreenRect r) {
  return {std::clamp((p.x - r.min.x) / (r.max.x - r.min.x), 0.0f, 1.0f),
          std::clamp((p.y - r.min.y) / (r.max.y - r.min.y), 0.0f, 1.0f)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Harmonics

std::optional<vn::ViolinHarmonicData> decode_harmonic(const ydoc::ValueView& value) {
  return model::decode_value<vn::ViolinHarmonicData>(value);
}

// x and y are page fractions. The test runs in unscaled page units: a page 800 pixels wide at
// scale 2 gives w = 400, so x = 0.25 becomes 100, and 1.0f / scale is one screen pixel in those
// units.
std::optional<SelectedItem> violin_harmonic_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page, float x,
                                               float y, float screen_w, float screen_h, float scale) {
  auto map = doc.get_map(kHarmonics);
  if (!map) return std::nullopt;
  const float w = screen_w / scale, h = screen_h / scale;
  std::optional<SelectedItem> found;
  txn.for_each(*map, [&](std::string_view key, const ydoc::ValueView& v) {
    // The walk goes on after a hit, so this check makes the first match in map order win.
    if (found) return;
    auto r = decode_harmonic(v);
    if (!r || r->page_index != page) return;
    if (vn::hit(*r, w, h, x * w, y * h, 1.0f / scale)) found = SelectedItem(SelectedKind::ViolinHarmonic, std::string(key));
  });
  return found;
}

// dx and dy are page fractions. The position is clamped to the page, so 0.95 moved by 0.1 stops at
// 1.0, and a harmonic never changes page here. If the map is absent or the record does not decode,
// neither document nor mirror is touched.
void move_violin_harmonic_in(ydoc::TransactionMut& txn, ydoc::Doc& doc,
                             sidecar::RecordMap<vn::ViolinHarmonicData>& mirror, std::string_view id, float dx,
                             float dy) {
  auto map = doc.get_map(kHarmonics);
  if (!map) return;
  auto r = model::decode_value<vn::ViolinHarmonicData>(txn.get(*map, id));
  if (!r) return;
  r->pos = {std::clamp(r->pos.x + dx, 0.0f, 1.0f), std::clamp(r->pos.y + dy, 0.0f, 1.0f)};
  txn.insert(*map, id, shared::encode(*r));
  // Must come after the encode above, because the record is moved from here.
  mirror.insert_or_assign(std::string(id), std::move(*r));
}

void write_violin_harmonic(PdfViewerApp& app, const vn::ViolinHarmonicData& record) { app.write_one_step(record); }

std::optional<vn::ViolinHarmonicData> stored_violin_harmonic(PdfViewerApp& app, std::string_view id) {
  return read_stored<vn::ViolinHarmonicData>(app, kHarmonics, id);
}

// Returns the new harmonic's id, or nothing when the click lands on an existing harmonic, in which
// case no record is written.
std::optional<std::string> violin_harmonic_click(PdfViewerApp& app, uint16_t page, ScreenPoint pointer,
                                                 ScreenRect page_rect, float scale, FrameCtx& ctx) {
  const vn::Point p = normalised(pointer, page_rect);
  {
    // The enclosing block ends the read transaction before the new record is written.
    auto txn = open_read(app.doc());
    if (violin_harmonic_at(app.doc(), txn, page, p.x, p.y, page_rect.max.x - page_rect.min.x,
                           page_rect.max.y - page_rect.min.y, scale))
      return std::nullopt;
  }
  auto& s = strings(app);
  auto rec = vn::from_style("harmonic-" + shared::sys::new_uuid_v4(), app.user_name(), page, s.harmonic_style,
                            s.harmonic_color, p);
  write_violin_harmonic(app, rec);
  app.selection = SelectedItem(SelectedKind::ViolinHarmonic, rec.id);
  // Kept apart from the selection, so that later style changes still reach this harmonic once it
  // is no longer selected.
  markup(app).targets.violin_harmonic = rec.id;
  ctx.changed = true;
  return rec.id;
}

// The reverse of apply_violin_harmonic_arming: the tool's style and colour are taken from the
// mark, and the mark stays as it is.
void adopt_violin_harmonic_style(PdfViewerApp& app, std::string_view id) {
  auto rec = stored_violin_harmonic(app, id);
  if (!rec) return;
  auto& s = strings(app);
  s.harmonic_style = vn::style_of(*rec, s.harmonic_style);
  s.harmonic_color = rec->color;
}

// A selected harmonic goes before the remembered one; with neither, the result is empty.
std::optional<std::string> violin_harmonic_target(PdfViewerApp& app) {
  if (app.selection && app.selection->kind == SelectedKind::ViolinHarmonic) return app.selection->id;
  return markup(app).targets.violin_harmonic;
}

// The cleaned style goes to the history even when there is no mark to change. True means that a
// stored harmonic was rewritten.
bool apply_violin_harmonic_arming(PdfViewerApp& app) {
  auto& s = strings(app);
  s.harmonic_style = vn::sanitized(s.harmonic_style);
  app.history().update_violin_harmonic_style(s.harmonic_style, s.harmonic_color);
  auto target = violin_harmonic_target(app);
  if (!target) return false;
  auto stored = stored_violin_harmonic(app, *target);
  if (!stored) return false;
  auto next = vn::with_style(*stored, s.harmonic_style);
  next.color = s.harmonic_color;
  // Writing an equal record would add a step that changes nothing.
  if (next == *stored) return false;
  write_violin_harmonic(app, next);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Violin stamps

std::optional<vn::ViolinStampData> violin_stamp_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page,
                                                   std::optional<vn::ViolinStampFamily> filter, float x, float y,
                                                   float screen_w, float screen_h, float scale) {
  auto map = doc.get_map(kStamps);
  if (!map) return std::nullopt;
  std::optional<vn::ViolinStampData> found;
  txn.for_each(*map, [&](std::string_view, const ydoc::ValueView& v) {
    if (found) return;
    auto r = model::decode_value<vn::ViolinStampData>(v);
    if (!r || r->page_index != page) return;
    // An empty filter accepts stamps of every family.
    if (filter && vn::family(r->symbol) != *filter) return;
    // Unlike the harmonics, stamps are tested in screen pixels: on a page 800 pixels wide, x =
    // 0.25 becomes 200, and the stamp's size is multiplied by the scale to match.
    if (vn::hit(r->symbol, {r->pos.x * screen_w, r->pos.y * screen_h}, r->size * scale, {x * screen_w, y * screen_h}))
      found = std::move(r);
  });
  return found;
}

void move_violin_stamp_in(ydoc::TransactionMut& txn, ydoc::Doc& doc, sidecar::RecordMap<vn::ViolinStampData>& mirror,
                          std::string_view id, size_t page_count, float dx, float dy) {
  auto map = doc.get_map(kStamps);
  if (!map) return;
  auto r = model::decode_value<vn::ViolinStampData>(txn.get(*map, id));
  if (!r) return;
  r->pos.x += dx;
  float y = r->pos.y + dy;
  uint16_t page = r->page_index;
  // The shifted y may lie outside 0 to 1, so page and y are adjusted together and both are written
  // back; page_count gives the document's extent.
  adjust_page_and_y(page, y, page_count);
  r->pos.y = y;
  r->page_index = page;
  txn.insert(*map, id, shared::encode(*r));
  mirror.insert_or_assign(std::string(id), std::move(*r));
}

void write_violin_stamp(PdfViewerApp& app, const vn::ViolinStampData& record) { app.write_one_step(record); }

vn::ViolinSymbol armed_violin_symbol(PdfViewerApp& app, vn::ViolinStampFamily family) {
  return strings(app).violin_symbols[static_cast<size_t>(family) % 4];
}

// Places a stamp where none of this family lies, otherwise flips the one that was hit. A stamp of
// another family under the pointer does not stop the placing, since the hit test is filtered by
// family.
void violin_stamp_click(PdfViewerApp& app, vn::ViolinStampFamily family, uint16_t page, ScreenPoint pointer,
                        ScreenRect page_rect, float scale, FrameCtx& ctx) {
  const vn::Point p = normalised(pointer, page_rect);
  std::optional<vn::ViolinStampData> under;
  {
    auto txn = open_read(app.doc());
    under = violin_stamp_at(app.doc(), txn, page, family, p.x, p.y, page_rect.max.x - page_rect.min.x,
                            page_rect.max.y - page_rect.min.y, scale);
  }
  if (!under) {
    const auto& m = markup(app);
    auto rec = vn::make_stamp("violin-" + shared::sys::new_uuid_v4(), app.user_name(), page, p,
                              armed_violin_symbol(app, family), m.stamp_color, m.stamp_size);
    write_violin_stamp(app, rec);
    const SelectedItem item(SelectedKind::ViolinStamp, rec.id);
    app.selection = item;
    app.last_placed = item;
    ctx.changed = true;
    return;
  }
  // A stamp whose symbol has no flipped form is left alone, and no second stamp is put on top of
  // it.
  if (!vn::flipped(under->symbol)) return;
  const auto& mirror = app.sidecar().violin_stamps;
  auto it = mirror.find(under->id);
  if (it == mirror.end()) return;
  // Flips the mirror's full record, so what is written back starts from the mirror's state and not
  // from the hit test's copy.
  if (auto f = vn::flipped(it->second)) {
    write_violin_stamp(app, *f);
    ctx.changed = true;
  }
}

// False when the id is not in the mirror, when the stamp cannot take the symbol, or when it
// already has it; nothing is written in these cases.
bool set_violin_stamp_symbol(PdfViewerApp& app, std::string_view id, vn::ViolinSymbol symbol) {
  const auto& mirror = app.sidecar().violin_stamps;
  auto it = mirror.find(std::string(id));
  if (it == mirror.end()) return false;
  auto next = vn::with_symbol(it->second, symbol);
  if (!next || next->symbol == it->second.symbol) return false;
  write_violin_stamp(app, *next);
  return true;
}

// The symbol is armed for its own family first, so it applies to the next stamp even when there is
// no stamp to edit. The result only tells whether an existing stamp changed.
bool arm_violin_symbol(PdfViewerApp& app, vn::ViolinSymbol symbol) {
  strings(app).violin_symbols[static_cast<size_t>(vn::family(symbol))] = symbol;
  auto target = tools::edit_target(app, SelectedKind::ViolinStamp);
  if (!target) return false;
  return set_violin_stamp_symbol(app, *target, symbol);
}

// One colour and size serve all the stamp families, so the three history entries are updated
// together, before any stamp is looked for.
bool apply_violin_stamp_style(PdfViewerApp& app) {
  const auto& s = markup(app);
  auto& us = app.history();
  us.update_vemu_style(s.stamp_color, s.stamp_size);
  us.update_lh_style(s.stamp_color, s.stamp_size);
  us.update_string_style(s.stamp_color, s.stamp_size);
  auto id = tools::edit_target(app, SelectedKind::ViolinStamp);
  if (!id) return false;
  SelectedItem target(SelectedKind::ViolinStamp, *id);
  // Only a change makes an undo step.
  const auto& mirror = app.sidecar().violin_stamps;
  // A stamp missing from the mirror does not stop here; restyle_placed decides about it.
  if (auto it = mirror.find(target.id);
      it != mirror.end() && it->second.color == s.stamp_color && it->second.size == s.stamp_size)
    return false;
  return restyle_placed(app, target, s.stamp_color, s.stamp_size);
}

}  // namespace client::app
