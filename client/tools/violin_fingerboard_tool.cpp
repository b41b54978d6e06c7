/*
 * Places, edits, moves and restyles fingerboard diagrams. Opening a new or stored diagram puts a
 * working copy in the shared editor state; taps and style changes alter that copy, and the
 * document is written when the editor is committed. A commit compares the copy with the stored
 * record, so an unchanged diagram causes no write, and a blank one is removed or dropped. With no
 * editor open, style changes go straight to the target diagram, which is the selected one or else
 * the remembered one.
 */
#include <algorithm>

#include "client/model/map_value.h"
#include "client/tools/string_tools.h"
#include "shared/sys/uuid.h"
#include "shared/tools/placement.h"

namespace client::app {

namespace {

constexpr std::string_view kFingerboards = "violin_fingerboards_map";

ScreenRect editor_rect(ScreenPoint top_left) {
  const ScreenPoint size = fingerboard_editor_size();
  return {top_left, {top_left.x + size.x, top_left.y + size.y}};
}

}  // namespace

std::optional<vn::ViolinFingerboardData> decode_fingerboard(const ydoc::ValueView& value) {
  return model::decode_value<vn::ViolinFingerboardData>(value);
}

std::optional<vn::ViolinFingerboardData> stored_violin_fingerboard(PdfViewerApp& app, std::string_view id) {
  return read_stored<vn::ViolinFingerboardData>(app, kFingerboards, id);
}

void write_violin_fingerboard(PdfViewerApp& app, vn::ViolinFingerboardData record) {
  // The record is cleaned here as well, so callers that pass a restyled or preset copy need not do
  // it themselves.
  app.write_one_step(vn::sanitized(record));
}

void move_violin_fingerboard_in(ydoc::TransactionMut& txn, ydoc::Doc& doc,
                                sidecar::RecordMap<vn::ViolinFingerboardData>& mirror, std::string_view id, float dx,
                                float dy) {
  auto map = doc.get_map(kFingerboards);
  if (!map) return;
  auto d = model::decode_value<vn::ViolinFingerboardData>(txn.get(*map, id));
  if (!d) return;
  // A diagram stays on its own page: 0.9 moved by 0.3 stops at 1.0 and does not cross to the next
  // page.
  d->pos = {std::clamp(d->pos.x + dx, 0.0f, 1.0f), std::clamp(d->pos.y + dy, 0.0f, 1.0f)};
  txn.insert(*map, id, shared::encode(*d));
  // The mirror gets the same record as the open transaction, which the caller has to commit. The
  // move comes last because the encoding above still reads the record.
  mirror.insert_or_assign(std::string(id), std::move(*d));
}

void open_violin_fingerboard_editor(PdfViewerApp& app, ScreenPoint pointer, ScreenRect page_rect, float page_scale,
                                    uint16_t page) {
  auto& s = strings(app);
  const float scale = vn::clamp_scale(s.fingerboard_scale);
  const float rw = page_rect.max.x - page_rect.min.x, rh = page_rect.max.y - page_rect.min.y;
  // The pointer becomes a fraction of the page, held within 0 to 1. On a page 1200 wide, a pointer
  // 300 from its left edge gives 0.25.
  const vn::Point normalised{std::clamp((pointer.x - page_rect.min.x) / rw, 0.0f, 1.0f),
                             std::clamp((pointer.y - page_rect.min.y) / rh, 0.0f, 1.0f)};
  // The page size is passed without the zoom: 1200 on screen at a page scale of 2 is 600.
  const vn::Point pos = vn::placement_pos(normalised, scale, rw / page_scale, rh / page_scale);
  auto data = vn::from_preset("fingerboard-" + shared::sys::new_uuid_v4(), app.user_name(), page, pos,
                              s.fingerboard_preset, s.fingerboard_color, scale);
  // The empty id marks a diagram that is not in the document yet; commit relies on it to drop a
  // blank one without a write.
  s.fingerboard_editor = ViolinFingerboardEditor{std::move(data), std::nullopt, page, false};
}

void edit_violin_fingerboard(PdfViewerApp& app, std::string_view id) {
  auto stored = stored_violin_fingerboard(app, id);
  if (!stored) return;
  auto& s = strings(app);
  // The armed scale and colour follow the opened diagram, so a later
  // apply_violin_fingerboard_arming does not force the previous style on it.
  s.fingerboard_scale = stored->scale;
  s.fingerboard_color = stored->color;
  const uint16_t page = stored->page_index;
  s.fingerboard_editor = ViolinFingerboardEditor{std::move(*stored), std::string(id), page, false};
}

// Returns true when the document changed, which callers use to decide whether to send an update.
// The editor is closed in either case.
bool commit_violin_fingerboard_editor(PdfViewerApp& app) {
  auto& s = strings(app);
  if (!s.fingerboard_editor) return false;
  ViolinFingerboardEditor ed = std::move(*s.fingerboard_editor);
  s.fingerboard_editor.reset();
  auto& remembered = markup(app).targets.violin_fingerboard;

  if (vn::is_blank(ed.data)) {
    if (!ed.id) return false;
    const SelectedItem item(SelectedKind::ViolinFingerboard, *ed.id);
    // Capturing is stopped before and after the removal so that it forms an undo step of its own,
    // not merged with neighbouring edits.
    app.undo_mgr().stop_capturing();
    {
      auto txn = open_write(app.doc());
      remove_markup(txn, app.doc(), app.sidecar(), item);
      txn.commit();
    }
    app.undo_mgr().stop_capturing();
    if (remembered == *ed.id) remembered.reset();
    if (app.selection && *app.selection == item) app.selection.reset();
    return true;
  }

  auto clean = vn::sanitized(ed.data);
  // Set before the comparison, so a diagram that was opened and closed unchanged is still
  // remembered and can be selected by finish_violin_fingerboard_editor.
  remembered = clean.id;
  auto stored = stored_violin_fingerboard(app, clean.id);
  // The cleaned copy is compared because that is the form a write stores. A diagram missing from
  // the document has nothing to equal and is written.
  if (stored && *stored == clean) return false;
  write_violin_fingerboard(app, std::move(clean));
  return true;
}

void tap(ViolinFingerboardEditor& editor, const vn::FingerboardCell& cell) {
  if (auto* d = std::get_if<vn::DotCell>(&cell)) vn::tap_dot(editor.data, d->string, d->slot);
  else if (auto* b = std::get_if<vn::BracketCell>(&cell)) vn::toggle_bracket(editor.data, b->string, b->lower_slot);
}

bool is_blank(const ViolinFingerboardEditor& editor) { return vn::is_blank(editor.data); }

ScreenPoint fingerboard_editor_size() {
  const float z = kFingerboardEditorZoom;
  return {vn::kBoxWidth * z + 2 * kFingerboardEditorMargin,
          vn::kBoxHeight * z + 2 * kFingerboardEditorMargin + kFingerboardDoneStrip};
}

ScreenPoint fingerboard_editor_position(const vn::ViolinFingerboardData& data, ScreenRect r,
                                        std::optional<ScreenRect> visible) {
  const ScreenPoint size = fingerboard_editor_size();
  // The stored position is a fraction of the page: on a page from x 100 to 900, 0.25 gives 300.
  const ScreenPoint at{r.min.x + data.pos.x * (r.max.x - r.min.x), r.min.y + data.pos.y * (r.max.y - r.min.y)};
  // The far edge first, then the near one: on a page smaller than the window the near edge wins.
  const ScreenPoint p = shared::tools::shift_inside(at, size.x, size.y, r);
  return visible ? shared::tools::box_in_view(p, size.x, size.y, *visible, at) : p;
}

bool step_violin_fingerboard_editor(PdfViewerApp& app, uint16_t page, ScreenRect page_rect, const EditorInput& input) {
  auto& s = strings(app);
  // Pages without the editor return here, so the step can be run for page after page and acts on
  // the one that holds it.
  if (!s.fingerboard_editor || s.fingerboard_editor->page_index != page) return false;
  ViolinFingerboardEditor ed = *s.fingerboard_editor;
  const ScreenRect R = editor_rect(fingerboard_editor_position(ed.data, page_rect, input.visible));
  bool done = false;
  if (input.primary_click && R.contains(*input.primary_click)) {
    const ScreenPoint p = *input.primary_click;
    if (p.y >= R.max.y - kFingerboardDoneStrip && p.y <= R.max.y) {
      done = true;
    } else {
      // Cells are looked up relative to the board inside the margin: with the window at 100, 100
      // and a margin of 14, a click at 130, 150 becomes 16, 36.
      const ScreenPoint local{p.x - (R.min.x + kFingerboardEditorMargin), p.y - (R.min.y + kFingerboardEditorMargin)};
      if (auto cell = vn::nearest_cell({0, 0}, kFingerboardEditorZoom, local)) tap(ed, *cell);
    }
  }
  if (input.escape) done = true;
  // A click of any button counts for closing; a primary click is one too.
  const auto& click = input.any_click ? input.any_click : input.primary_click;
  // On its first frame the editor is not settled yet, so the click that opened it cannot also
  // close it as an outside click.
  if (ed.settled && click) {
    // Two extra units on each side keep a click right on the border from closing the window.
    const ScreenRect grown{{R.min.x - 2, R.min.y - 2}, {R.max.x + 2, R.max.y + 2}};
    if (!grown.contains(*click)) done = true;
  }
  ed.settled = true;
  // The copy is stored back even when the step is done, because the caller's commit reads it from
  // there and would otherwise miss a tap from this frame.
  s.fingerboard_editor = std::move(ed);
  return done;
}

void finish_violin_fingerboard_editor(PdfViewerApp& app, FrameCtx& ctx) {
  if (commit_violin_fingerboard_editor(app)) ctx.changed = true;
  const auto& remembered = markup(app).targets.violin_fingerboard;
  if (remembered) app.selection = SelectedItem(SelectedKind::ViolinFingerboard, *remembered);
  else app.selection.reset();
}

// Copies scale and colour from the mirror into the armed style; the armed preset stays, and
// nothing is saved to the user's settings here.
void adopt_violin_fingerboard_style(PdfViewerApp& app, const std::optional<std::string>& id) {
  if (!id) return;
  const auto& mirror = app.sidecar().violin_fingerboards;
  auto it = mirror.find(*id);
  if (it == mirror.end()) return;
  auto& s = strings(app);
  s.fingerboard_scale = it->second.scale;
  s.fingerboard_color = it->second.color;
}

std::optional<std::string> violin_fingerboard_target(PdfViewerApp& app) {
  if (app.selection && app.selection->kind == SelectedKind::ViolinFingerboard) return app.selection->id;
  // A selected mark of another kind does not stand in the way: the remembered diagram remains the
  // target.
  return markup(app).targets.violin_fingerboard;
}

void save_violin_fingerboard_arming(PdfViewerApp& app) {
  auto& s = strings(app);
  s.fingerboard_scale = vn::clamp_scale(s.fingerboard_scale);
  app.history().update_violin_fingerboard_style(s.fingerboard_preset, s.fingerboard_scale, s.fingerboard_color);
}

bool arm_violin_fingerboard_preset(PdfViewerApp& app, vn::FingerboardPreset preset) {
  auto& s = strings(app);
  s.fingerboard_preset = preset;
  save_violin_fingerboard_arming(app);
  // With the editor open the preset goes to the working copy, and true means that the copy was
  // replaced, not that the document was written.
  if (s.fingerboard_editor) {
    s.fingerboard_editor->data = vn::with_preset(s.fingerboard_editor->data, preset);
    return true;
  }
  auto target = violin_fingerboard_target(app);
  if (!target) return false;
  auto stored = stored_violin_fingerboard(app, *target);
  if (!stored) return false;
  auto r = vn::with_preset(*stored, preset);
  if (r == *stored) return false;
  write_violin_fingerboard(app, std::move(r));
  return true;
}

bool apply_violin_fingerboard_arming(PdfViewerApp& app) {
  save_violin_fingerboard_arming(app);
  auto& s = strings(app);
  if (s.fingerboard_editor) {
    auto& d = s.fingerboard_editor->data;
    // Compared before the assignments below, which would make the two sides equal.
    const bool differed = !(d.scale == s.fingerboard_scale) || d.color != s.fingerboard_color;
    d.scale = s.fingerboard_scale;
    d.color = s.fingerboard_color;
    return differed;
  }
  auto target = violin_fingerboard_target(app);
  if (!target) return false;
  auto stored = stored_violin_fingerboard(app, *target);
  if (!stored) return false;
  // Stopping here when both values match avoids a write, and an undo step, that changes nothing.
  if (stored->scale == s.fingerboard_scale && stored->color == s.fingerboard_color) return false;
  stored->scale = s.fingerboard_scale;
  stored->color = s.fingerboard_color;
  write_violin_fingerboard(app, std::move(*stored));
  return true;
}

void edit_violin_fingerboard_target(PdfViewerApp& app) {
  // An open editor is left alone, since loading another diagram would overwrite its uncommitted
  // changes.
  if (strings(app).fingerboard_editor) return;
  if (auto id = violin_fingerboard_target(app)) edit_violin_fingerboard(app, *id);
}

}  // namespace client::app
