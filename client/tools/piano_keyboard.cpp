/*
 * Places keyboard diagrams, applies the armed style to them and runs the floating editor. The
 * editor changes a working copy held in the markup state, and the document sees the result only
 * when commit_piano_keyboard_editor runs. While it is open, style changes go to that copy;
 * otherwise they go to the selected or last remembered diagram. Diagrams are sanitized before they
 * are compared or written, so a change that sanitizing cancels out counts as no change.
 */
#include "client/tools/piano_keyboard.h"

#include <algorithm>

#include "client/app/markup_ops.h"
#include "shared/sys/uuid.h"
#include "shared/tools/placement.h"

namespace client::tools::piano_keyboard {

using shared::piano::KeyboardHand;
using shared::piano::KeyLabels;
using shared::tools::SelectedItem;
using shared::tools::SelectedKind;
namespace pk = shared::piano_keyboard;

namespace {
constexpr std::string_view kMap = "piano_keyboards_map";
}

std::optional<PianoKeyboardData> decode(const ydoc::ValueView& value) {
  return model::decode_value<PianoKeyboardData>(value);
}

std::optional<PianoKeyboardData> stored_piano_keyboard(const PdfViewerApp& app, std::string_view id) {
  return app::read_stored<PianoKeyboardData>(app, kMap, id);
}

// Sanitizing here lets place_keyboard_from_dial pass in a freshly built diagram as it is.
void write_piano_keyboard(PdfViewerApp& app, const PianoKeyboardData& diagram) {
  app.write_one_step(pk::sanitized(diagram));
}

// Clamps the armed scale and octaves in place, so later readers of the armed style see the same
// values that were stored.
void save_piano_keyboard_arming(PdfViewerApp& app) {
  auto& k = app::markup(app).piano.keyboard;
  k.scale = pk::clamp_scale(k.scale);
  k.octaves = pk::clamp_octaves(k.octaves);
  app.history().update_piano_keyboard_style(k.preset, k.octaves, k.labels, k.hand, k.scale, k.color);
}

// The armed preset is left as it was, and nothing is stored until save_piano_keyboard_arming runs.
void adopt_piano_keyboard(PdfViewerApp& app, const PianoKeyboardData& d) {
  auto& k = app::markup(app).piano.keyboard;
  k.octaves = d.octaves;
  k.labels = d.labels;
  k.hand = d.hand;
  k.scale = d.scale;
  k.color = d.color;
}

std::optional<std::string> piano_keyboard_target(PdfViewerApp& app) {
  if (app.selection && app.selection->kind == SelectedKind::PianoKeyboard) return app.selection->id;
  return app::markup(app).remembered_keyboard;
}

// Returns whether the diagram really differs afterwards. With the editor open, true means that the
// working copy changed, not that the document was written.
bool apply_to_piano_keyboard(PdfViewerApp& app, const std::function<void(PianoKeyboardData&)>& change) {
  auto& m = app::markup(app);
  if (m.keyboard_editor) {
    auto& w = m.keyboard_editor->data;
    const PianoKeyboardData before = w;
    change(w);
    // Sanitizing comes before the comparison, so a value pushed out of range and brought back to
    // where it was reports false.
    w = pk::sanitized(w);
    return !(w == before);
  }
  auto target = piano_keyboard_target(app);
  if (!target) return false;
  auto stored = stored_piano_keyboard(app, *target);
  if (!stored) return false;
  PianoKeyboardData next = *stored;
  change(next);
  next = pk::sanitized(next);
  if (next == *stored) return false;
  write_piano_keyboard(app, next);
  return true;
}

bool apply_piano_keyboard_style(PdfViewerApp& app) {
  save_piano_keyboard_arming(app);
  // Copied after the save, which has just clamped the scale.
  const auto k = app::markup(app).piano.keyboard;
  return apply_to_piano_keyboard(app, [&](PianoKeyboardData& d) {
    d.scale = k.scale;
    d.color = k.color;
  });
}

bool arm_piano_keyboard_octaves(PdfViewerApp& app, uint8_t octaves) {
  auto& k = app::markup(app).piano.keyboard;
  k.octaves = pk::clamp_octaves(octaves);
  save_piano_keyboard_arming(app);
  return apply_to_piano_keyboard(app, [octaves](PianoKeyboardData& d) { pk::set_octaves(d, octaves); });
}

bool arm_piano_keyboard_labels(PdfViewerApp& app, KeyLabels labels) {
  app::markup(app).piano.keyboard.labels = labels;
  save_piano_keyboard_arming(app);
  return apply_to_piano_keyboard(app, [labels](PianoKeyboardData& d) { d.labels = labels; });
}

bool arm_piano_keyboard_hand(PdfViewerApp& app, KeyboardHand hand) {
  app::markup(app).piano.keyboard.hand = hand;
  save_piano_keyboard_arming(app);
  return apply_to_piano_keyboard(app, [hand](PianoKeyboardData& d) { d.hand = hand; });
}

std::string place_keyboard_from_dial(PdfViewerApp& app, uint16_t page_index, float x, float y, float dx, float dy,
                                     float page_w, float page_h) {
  auto& m = app::markup(app);
  auto& k = m.piano.keyboard;
  // Slots 0 to 4 are cast to a preset, which is armed and stored. Without a valid slot the armed
  // preset is used and nothing is stored.
  if (auto slot = shared::piano::pedal_dial_pick({dx, dy}); slot && *slot < 5) {
    k.preset = static_cast<shared::piano::KeyboardPreset>(*slot);
    save_piano_keyboard_arming(app);
  }
  // Clamped again because the save above runs only after a pick, so the armed scale may not have
  // been checked.
  const float s = pk::clamp_scale(k.scale);
  std::string id = "keyboard-" + shared::sys::new_uuid_v4();
  const auto corner = pk::placement_pos(k.octaves, x, y, s, page_w, page_h);
  auto d = pk::from_preset(id, app.user_name(), page_index, k.preset, k.octaves, corner, s, k.labels, k.hand, k.color);
  write_piano_keyboard(app, d);
  m.remembered_keyboard = id;
  app.selection = SelectedItem(SelectedKind::PianoKeyboard, id);
  return id;
}

std::optional<PianoKeyboardData> piano_keyboard_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page,
                                                   float x, float y, float w, float h, float scale) {
  auto map = doc.get_map(kMap);
  if (!map) return std::nullopt;
  std::optional<PianoKeyboardData> found;
  txn.for_each(*map, [&](std::string_view, const ydoc::ValueView& v) {
    if (found) return;
    auto d = decode(v);
    if (d && d->page_index == page && pk::hit(*d, w, h, x * w, y * h, 1.0f / scale)) found = std::move(*d);
  });
  return found;
}

void move_in(ydoc::Doc& doc, ydoc::TransactionMut& txn, sidecar::RecordMap<PianoKeyboardData>& snapshot,
             std::string_view id, float dx, float dy) {
  auto map = doc.get_map(kMap);
  if (!map) return;
  auto d = model::decode_value<PianoKeyboardData>(txn.get(*map, id));
  if (!d) return;
  // dx and dy are page fractions, and only the corner is kept on the page: 0.9 + 0.3 becomes 1.0.
  // The rest of the diagram may reach past the edge.
  d->pos = {std::clamp(d->pos.x + dx, 0.0f, 1.0f), std::clamp(d->pos.y + dy, 0.0f, 1.0f)};
  txn.insert(*map, id, shared::encode(*d));
  snapshot.insert_or_assign(std::string(id), std::move(*d));
}

void edit_piano_keyboard(PdfViewerApp& app, std::string_view id) {
  auto stored = stored_piano_keyboard(app, id);
  if (!stored) return;
  // The style and page index must be read before the stored record is moved into the editor.
  adopt_piano_keyboard(app, *stored);
  app::PianoKeyboardEditor e;
  e.id = std::string(id);
  e.page_index = stored->page_index;
  e.data = std::move(*stored);
  app::markup(app).keyboard_editor = std::move(e);
}

void edit_piano_keyboard_target(PdfViewerApp& app) {
  // Opening again would replace the working copy and lose its edits.
  if (app::markup(app).keyboard_editor) return;
  if (auto id = piano_keyboard_target(app)) edit_piano_keyboard(app, *id);
}

// Closes the editor and returns whether the document was changed. A blank diagram is removed, an
// unchanged one is not written, and any other is written sanitized.
bool commit_piano_keyboard_editor(PdfViewerApp& app) {
  auto& m = app::markup(app);
  if (!m.keyboard_editor) return false;
  app::PianoKeyboardEditor e = std::move(*m.keyboard_editor);
  m.keyboard_editor.reset();
  if (pk::is_blank(e.data)) {
    // Ending the capture before and after the removal makes it an undo step of its own, not merged
    // with neighbouring edits.
    app.undo_mgr().stop_capturing();
    {
      auto txn = app::open_write(app.doc());
      app::remove_markup(txn, app.doc(), app.sidecar(), SelectedItem(SelectedKind::PianoKeyboard, e.id));
      txn.commit();
    }
    app.undo_mgr().stop_capturing();
    // The remembered id and the selection are cleared only if they name the removed diagram;
    // piano_keyboard_editor_frame relies on this to decide what to select.
    if (m.remembered_keyboard == e.id) m.remembered_keyboard.reset();
    if (app.selection && app.selection->kind == SelectedKind::PianoKeyboard && app.selection->id == e.id)
      app.selection.reset();
    return true;
  }
  PianoKeyboardData s = pk::sanitized(e.data);
  m.remembered_keyboard = s.id;
  auto stored = stored_piano_keyboard(app, s.id);
  if (stored && *stored == s) return false;
  write_piano_keyboard(app, s);
  return true;
}

std::string label(KeyboardControl c, const PianoKeyboardData& w) {
  switch (c) {
    case KeyboardControl::TransposeDown: return "\xE2\x99\xAD down";
    case KeyboardControl::TransposeUp: return "\xE2\x99\xAF up";
    case KeyboardControl::Octaves: return std::to_string(w.octaves) + " oct";
    case KeyboardControl::Labels: return std::string(pk::chip_label(w.labels));
    case KeyboardControl::Hand: return std::string(pk::chip_label(w.hand));
  }
  return {};
}

// Changes only the copy passed in and does not sanitize it; that happens on commit.
void apply(KeyboardControl c, PianoKeyboardData& w) {
  switch (c) {
    case KeyboardControl::TransposeDown: pk::transpose(w, -1); break;
    case KeyboardControl::TransposeUp: pk::transpose(w, 1); break;
    case KeyboardControl::Octaves: pk::set_octaves(w, pk::next_octaves(w.octaves)); break;
    case KeyboardControl::Labels: w.labels = w.labels == KeyLabels::Fingers ? KeyLabels::Pitches : KeyLabels::Fingers; break;
    case KeyboardControl::Hand: w.hand = w.hand == KeyboardHand::Right ? KeyboardHand::Left : KeyboardHand::Right; break;
  }
}

// The buttons share the width equally in a band 28 high, directly above the 30 of the done row.
// For a panel from x = 100 to 300 with its bottom at 300, cell 2 covers x 180 to 220 and y 242 to
// 270.
Rect EditorPanel::button_cell(size_t i) const {
  const float w = (rect.max.x - rect.min.x) / static_cast<float>(kKeyboardControlCount);
  const float x0 = rect.min.x + w * static_cast<float>(i);
  return {{x0, rect.max.y - 58}, {x0 + w, rect.max.y - 30}};
}

Rect EditorPanel::done_row() const { return {{rect.min.x, rect.max.y - 30}, rect.max}; }

EditorPanel editor_panel(const PianoKeyboardData& w, Rect page, std::optional<Rect> visible) {
  EditorPanel p;
  p.scale = pk::editor_multiplier(w.octaves);
  auto [bw, bh] = pk::box_size(w.octaves, p.scale);
  // The width adds a margin of 14 on both sides. The height adds 14 above the diagram, 14 below it
  // and 58 for the two rows, so an 80 high diagram gives a panel of 166.
  const float pw = bw + 28, ph = bh + 86;
  // The stored corner is a page fraction: on a page drawn from x = 50 to 650, pos.x = 0.25 gives
  // 200.
  const Point at{page.min.x + (page.max.x - page.min.x) * w.pos.x, page.min.y + (page.max.y - page.min.y) * w.pos.y};
  Point tl = shared::tools::shift_inside(at, pw, ph, page);
  if (visible) tl = shared::tools::box_in_view(tl, pw, ph, *visible, at);
  p.rect = {tl, {tl.x + pw, tl.y + ph}};
  return p;
}

bool piano_keyboard_editor_frame(PdfViewerApp& app, uint16_t page_index, Rect page_rect, const EditorInput& input,
                                 app::FrameCtx& frame) {
  auto& m = app::markup(app);
  if (!m.keyboard_editor || m.keyboard_editor->page_index != page_index) return false;
  auto& ed = *m.keyboard_editor;
  // Computed once, before the click is applied. A click on Octaves can change the panel's size,
  // yet the outside test below still uses the panel that was clicked.
  const EditorPanel panel = editor_panel(ed.data, page_rect, input.visible);
  bool close = false;
  if (input.primary_click) {
    const Point p = *input.primary_click;
    bool handled = false;
    // Tested first because the done row and the buttons share an edge.
    if (panel.done_row().contains(p)) {
      close = true;
      handled = true;
    }
    for (size_t i = 0; !handled && i < kKeyboardControlCount; ++i) {
      if (panel.button_cell(i).contains(p)) {
        apply(static_cast<KeyboardControl>(i), ed.data);
        handled = true;
      }
    }
    if (!handled) {
      // A click on neither row goes to the nearest key, measured from the diagram's own corner.
      const Point o = panel.diagram_origin();
      if (auto key = pk::nearest_key(ed.data.octaves, 0, 0, panel.scale, p.x - o.x, p.y - o.y))
        pk::tap_key(ed.data, *key);
    }
  }
  m.repaint_requested = true;
  // Outside clicks are ignored on the first frame, so a click that opened the editor cannot close
  // it at once. The done row and Escape already work.
  if (!ed.shown) {
    ed.shown = true;
  } else if (input.any_click) {
    const Point c = *input.any_click;
    const Rect& r = panel.rect;
    // Two points of slack: with the left edge at 100, a click at 98 keeps the editor open and one
    // at 97 closes it.
    if (c.x < r.min.x - 2 || c.x > r.max.x + 2 || c.y < r.min.y - 2 || c.y > r.max.y + 2) close = true;
  }
  // Escape commits like the other ways of closing; it does not discard the edits.
  if (input.escape) close = true;
  if (!close) return false;
  // Must precede the commit, which empties keyboard_editor.
  adopt_piano_keyboard(app, m.keyboard_editor->data);
  if (commit_piano_keyboard_editor(app)) frame.changed = true;
  // The diagram just edited stays selected; one removed by leaving it blank is not.
  if (m.remembered_keyboard) app.selection = SelectedItem(SelectedKind::PianoKeyboard, *m.remembered_keyboard);
  else app.selection.reset();
  return true;
}

}  // namespace client::tools::piano_keyboard
