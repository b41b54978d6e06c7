/*
 * Carries edits of score marks into the shared document and its in-memory snapshot, and keeps the
 * open editors in step with both. New marks take their styles from the markup state, which is
 * filled from the saved settings on first use. Deletion, undo and redo send the result to the room
 * themselves, while a text commit only reports whether it changed something. Transactions are kept
 * short, because opening a second one beside a write transaction panics.
 */
#include "client/app/markup_ops.h"


#include <algorithm>
#include <cmath>

#include "client/model/barre_label.h"
#include "client/history/text_rules.h"
#include "shared/markup_metrics/markup_metrics.h"
#include "shared/piano/keyboard.h"
#include "shared/piano/guide.h"
#include "shared/panic.h"
#include "shared/sys/uuid.h"

namespace client::app {

namespace {
// The notation dial closed without its commit.
void close_notation(NotationDial& d) {
  d.target.reset();
  d.drawn_center.reset();
}
}  // namespace

using shared::tools::SelectedKind;
namespace mm = shared::markup_metrics;

// The first call copies the last-used styles from the settings into the markup state and app.live;
// later calls return the state untouched, so armed styles are not overwritten. Functions here go
// through this accessor instead of app.markup for that reason.
MarkupState& markup(PdfViewerApp& app) {
  MarkupState& m = app.markup;
  if (m.loaded) return m;
  m.loaded = true;
  const auto& c = app.history().config;
  m.stamp_color = c.last_vemu_color;
  m.stamp_size = c.last_vemu_size;
  app.live.pen_style = {c.last_pen_color, c.last_pen_thickness};
  app.live.highlighter_style = {c.last_highlighter_color, c.last_highlighter_thickness};
  app.live.barre_style = {c.last_barre_color, c.last_barre_thickness,
                          barre_label::normalize_fraction(c.last_barre_fraction),
                          barre_label::normalize_prefix(c.last_barre_prefix)};
  m.text_style = {c.last_text_color, c.last_text_size};
  m.comment_color = c.last_comment_color;
  m.voice_style = {mm::normalize_voice(c.last_voice), c.last_voice_color, c.last_voice_size};
  m.ligado_style = {c.last_ligado_articulation, c.last_ligado_color, c.last_ligado_thickness, c.last_ligado_text_size};
  m.fretboard_style.color = c.last_fretboard_color;
  m.fretboard_style.size = c.last_fretboard_size;
  m.fretboard_style.frets = c.last_fretboard_frets;
  m.fretboard_style.tuning = c.last_fretboard_tuning;
  auto& k = m.piano.keyboard;
  k.preset = c.last_piano_keyboard_preset;
  // Saved numbers may lie outside the supported range, so octaves and scale are clamped on
  // loading.
  k.octaves = shared::piano_keyboard::clamp_octaves(c.last_piano_keyboard_octaves);
  k.labels = c.last_piano_keyboard_labels;
  k.hand = c.last_piano_keyboard_hand;
  k.scale = shared::piano_keyboard::clamp_scale(c.last_piano_keyboard_scale);
  k.color = c.last_piano_keyboard_color;
  m.piano.guide_style = c.last_piano_guide_style;
  m.piano.guide_color = c.last_piano_guide_color;
  m.piano.guide_width = c.last_piano_guide_width;
  return m;
}

namespace {
void send_unsent_changes(PdfViewerApp& app, bool even_read_only) {
  auto& s = app.room_sync;
  // This check precedes the room test, so a write transaction left open panics outside a room as
  // well.
  auto txn = app.doc().try_transact();
  if (!txn) shared::panic("room sync: the document is held by a write transaction");
  const auto* room = std::get_if<AppMode::Room>(&app.mode.value);
  // Returning here leaves last_sent where it was, so the next permitted send carries everything
  // that has piled up since.
  if (!s.outgoing || !room || (app.read_only && !even_read_only)) return;
  // The update holds what the document gained since last_sent. The new state vector comes from the
  // same transaction, so no edit can fall between the two and be skipped next time.
  auto update = txn->encode_state_as_update(s.last_sent);
  s.last_sent = txn->state_vector();
  txn->end();
  (void)s.outgoing.send(shared::messages::SyncUpdate{room->code, std::move(update)});
}
}  // namespace

// While the member may only view, nothing leaves and the changes wait.
void broadcast_crdt_update(PdfViewerApp& app) { send_unsent_changes(app, false); }

// Skips the read-only test, so waiting changes still go out; a room and an outgoing channel are
// needed all the same.
void broadcast_stand_down(PdfViewerApp& app) { send_unsent_changes(app, true); }

// Panics instead of waiting, so the caller must have ended its other transactions on this
// document.
ydoc::TransactionMut open_write(ydoc::Doc& doc) {
  auto txn = doc.try_transact_mut();
  if (!txn) shared::panic("a write transaction was asked for while another transaction is open");
  return std::move(*txn);
}

ydoc::Transaction open_read(const ydoc::Doc& doc) {
  auto txn = doc.try_transact();
  if (!txn) shared::panic("a read transaction was asked for while a write transaction is open");
  return std::move(*txn);
}

// Works inside the caller's transaction, which the caller must commit. The result tells whether
// the mark was a comment; forget_removed_mark needs that to refresh the cached comment list.
bool remove_markup(ydoc::TransactionMut& txn, ydoc::Doc& doc, sidecar::SidecarState& snapshot,
                   const SelectedItem& item) {
  const std::string_view name = shared::tools::root_map_of(item.kind);
  if (auto map = doc.get_map(name)) txn.remove(*map, item.id);
  // The snapshot keeps one container per kind; the one whose root name matches the document map
  // loses the same id.
  sidecar::for_each_kind([&](auto, std::string_view root, auto member) {
    if (root == name) (snapshot.*member).erase(item.id);
  });
  return item.kind == SelectedKind::Comment;
}

// Moves a point dragged past a page edge onto the neighbouring page, one page step being 1.05.
// With three pages, y = 2.2 on page 0 becomes 1.15 on page 1, then 0.10 on page 2. On the first
// and last page y may stay out of range, as there is no page to move to.
void adjust_page_and_y(uint16_t& page, float& y, size_t page_count) {
  // Without the zero case the unsigned subtraction would wrap to a huge last page.
  const size_t last = page_count == 0 ? 0 : page_count - 1;
  while (y > 1.05f && page < last) {
    y -= 1.05f;
    ++page;
  }
  while (y < -0.05f && page > 0) {
    y += 1.05f;
    --page;
  }
}

// Copies the comments from the snapshot, so a removal must have reached the snapshot before this
// call.
void cache_current_room_comments(PdfViewerApp& app) {
  const std::string* code = room_code(app);
  if (!code) return;
  std::vector<shared::model::CommentData> list;
  for (const auto& [id, c] : app.sidecar().comments) list.push_back(c);
  app.room_comments[*code] = list;
  app.history().cache_room_comments(*code, std::move(list));
}

std::string ligado_articulation(std::string_view typed) { return history::normalize_articulation(typed); }

// ---------------------------------------------------------------------------------------------
// Text marks

bool begin_text_edit(PdfViewerApp& app, std::string_view id) {
  auto rec = read_stored<shared::model::TextData>(app, "texts_map", id);
  if (!rec) return false;
  auto& m = markup(app);
  m.editing_text = std::string(id);
  m.text_buffer = m.text_opened = rec->text;
  m.text_place = PagePlace{rec->page_index, rec->pos};
  // commit_text_edit writes the armed size and colour into the record, so they must first be taken
  // from the mark; otherwise editing its words would also restyle it.
  m.text_style.size = rec->size;
  m.text_style.color = rec->color;
  app.selection = SelectedItem(SelectedKind::Text, std::string(id));
  m.text_focus_request = true;
  return true;
}

// Returns true when the mark was written or removed, false when no editor was open or nothing was
// written.
bool commit_text_edit(PdfViewerApp& app, std::string_view text, std::optional<PagePoint> pos) {
  auto& m = markup(app);
  if (!m.editing_text) return false;
  const std::string id = std::move(*m.editing_text);
  // Moving the string out leaves the optional engaged, so it is reset by hand. The editor is thus
  // closed on every path below.
  m.editing_text.reset();
  std::optional<PagePlace> place = m.text_place;
  m.text_place.reset();
  m.text_shown.reset();
  if (place && pos) place->second = *pos;
  // The text argument is read after this, so it must not be a view into text_buffer.
  m.text_buffer.clear();
  m.text_opened.clear();

  // Text of nothing but white space deletes the mark.
  if (history::trim_white_space(text).empty()) {
    {
      auto txn = open_write(app.doc());
      remove_markup(txn, app.doc(), app.sidecar(), SelectedItem(SelectedKind::Text, id));
      txn.commit();
    }
    if (app.selection && app.selection->kind == SelectedKind::Text && app.selection->id == id) {
      app.selection.reset();
      m.move_drag.reset();
    }
    return true;
  }

  auto map = app.doc().get_or_insert_map("texts_map");
  shared::model::TextData rec;
  {
    auto txn = open_write(app.doc());
    const auto value = txn.get(map, id);
    auto stored = model::decode_value<shared::model::TextData>(value);
    if (stored) {
      rec = *stored;
    } else {
      // An entry that is there but does not decode (a newer peer's record) stays as it is. A mark
      // that vanished while it was edited (deleted by another member) is written again with the
      // typed text at the editor's place.
      if (value || !place) {
        txn.commit();
        return false;
      }
      rec.id = id;
      rec.author = app.user_name();
      rec.page_index = place->first;
      rec.pos = place->second;
    }
    // The new position applies only while the stored mark is on the page the editor holds. If it
    // has since moved to another page, a point meant for the old page would misplace it.
    if (pos && place && rec.page_index == place->first) rec.pos = *pos;
    rec.text = std::string(text);
    rec.color = m.text_style.color;
    rec.size = m.text_style.size;
    if (stored && rec == *stored) {  // nothing to write: no update, no undo step
      txn.commit();
      return false;
    }
    txn.insert(map, id, shared::encode(rec));
    txn.commit();
  }
  app.sidecar().texts.insert_or_assign(id, std::move(rec));
  return true;
}

// Leaves the document and snapshot alone, so the stored text stays as it was.
void cancel_text_edit(PdfViewerApp& app) {
  auto& m = markup(app);
  m.editing_text.reset();
  m.text_place.reset();
  m.text_shown.reset();
  m.text_buffer.clear();
  m.text_opened.clear();
}

// ---------------------------------------------------------------------------------------------
// Voice highlights, ligados, audio clips

bool place_voice_mark(PdfViewerApp& app, uint16_t page_index, const std::vector<PagePoint>& points) {
  auto smooth = mm::smooth_contour(points);
  // A contour that smooths to nothing places no mark.
  if (smooth.empty()) return false;
  auto& m = markup(app);
  shared::model::VoiceHighlightData rec;
  rec.id = shared::sys::new_uuid_v4();
  rec.author = app.user_name();
  rec.page_index = page_index;
  rec.points = std::move(smooth);
  rec.voice = mm::normalize_voice(m.voice_style.voice);
  rec.size = m.voice_style.size;
  rec.color = m.voice_style.color;
  app.sidecar().voice_highlights.insert_or_assign(rec.id, rec);
  write_record(app, "voice_highlights_map", rec);
  return true;
}

std::string place_ligado_returning_id(PdfViewerApp& app, uint16_t page_index, PagePoint start,
                                      std::optional<PagePoint> end, float width, float height) {
  // The end used for a mere click: 0.2 of the page width to the right, but at most 0.95. A start
  // at x = 0.5 ends at 0.7, one at 0.9 ends at 0.95.
  PagePoint e{std::min(start.x + 0.2f, 0.95f), start.y};
  if (end) {
    const float dx = (end->x - start.x) * width, dy = (end->y - start.y) * height;
    const float dist = std::sqrt(dx * dx + dy * dy);
    // Measured in the units of width and height, not in page fractions; a shorter drag counts as a
    // click and keeps the default end.
    if (dist >= 10.0f) e = *end;  // NaN fails the comparison
  }
  const float cx = (e.x - start.x) * width, cy = (e.y - start.y) * height;
  const float chord = std::sqrt(cx * cx + cy * cy);
  // The bow is 22% of the chord, held between 8 and 60: a chord of 100 gives 22, one of 20 gives 8
  // and one of 400 gives 60.
  const float mag = std::clamp(0.22f * chord, 8.0f, 60.0f);
  // Positive only when the end lies lower on the page than the start; a level ligado, such as the
  // default one, gets a negative bow.
  const float bow_pts = (start.y * height < e.y * height) ? mag : -mag;

  auto& m = markup(app);
  shared::model::LigadoData rec;
  rec.id = shared::sys::new_uuid_v4();
  rec.author = app.user_name();
  rec.page_index = page_index;
  rec.start = start;
  rec.end = e;
  // Stored as a fraction of the page height, so height must not be zero.
  rec.bow = bow_pts / height;
  rec.articulation = ligado_articulation(m.ligado_style.articulation);
  rec.color = m.ligado_style.color;
  rec.thickness = m.ligado_style.thickness;
  rec.text_size = m.ligado_style.text_size;
  app.sidecar().ligados.insert_or_assign(rec.id, rec);
  write_record(app, "ligados_map", rec);
  return rec.id;
}

void place_ligado(PdfViewerApp& app, uint16_t page_index, PagePoint start, std::optional<PagePoint> end, float width,
                  float height) {
  (void)place_ligado_returning_id(app, page_index, start, end, width, height);
}

// Ends the recording and stores the clip at its pending place. Without audio or without a place
// nothing is stored, and the pending place is cleared so that it cannot attach to a later
// recording.
bool commit_active_audio(PdfViewerApp& app) {
  auto& m = markup(app);
  auto recorder = std::move(m.recording);
  if (!recorder) return false;
  auto wav = recorder->stop();
  recorder.reset();
  if (!wav) {
    m.pending_clip.reset();
    return false;
  }
  auto place = std::move(m.pending_clip);
  m.pending_clip.reset();
  if (!place) return false;
  shared::model::AudioData rec;
  rec.id = shared::sys::new_uuid_v4();
  rec.author = app.user_name();
  rec.page_index = place->first;
  rec.pos = place->second;
  rec.wav_bytes = std::move(*wav);
  app.sidecar().audios.insert_or_assign(rec.id, rec);
  write_record(app, "audios_map", rec);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Deletion, undo, redo

bool delete_selected_markup(PdfViewerApp& app) {
  if (app.read_only || !app.selection) return false;
  auto& m = markup(app);
  // A copy is needed: forget_removed_mark resets app.selection while id is still in use.
  const SelectedItem item = *app.selection;
  const std::string& id = item.id;
  bool comment;
  {
    // The inner scope closes the write transaction before broadcast_crdt_update, which would panic
    // on an open one.
    auto txn = open_write(app.doc());
    comment = remove_markup(txn, app.doc(), app.sidecar(), item);
    txn.commit();
  }
  forget_removed_mark(app, id, comment);
  app.selection.reset();
  m.move_drag.reset();
  broadcast_crdt_update(app);
  return true;
}

void perform_undo(PdfViewerApp& app) {
  // With nothing to undo, neither an update nor a repaint follows.
  if (!app.undo()) return;
  broadcast_crdt_update(app);
  markup(app).repaint_requested = true;
}

void perform_redo(PdfViewerApp& app) {
  if (!app.redo()) return;
  broadcast_crdt_update(app);
  markup(app).repaint_requested = true;
}

// Clears what the interface still holds on a mark that is gone. Call it after the mark has left
// the snapshot, and pass an id that does not live in the state cleared here, since it is compared
// down to the last lines.
void forget_removed_mark(PdfViewerApp& app, const std::string& id, bool was_comment) {
  auto& m = markup(app);
  if (was_comment) {
    cache_current_room_comments(app);
    // Slots are emptied in place, so the other references keep their positions.
    for (auto& ref : m.comment_refs)
      if (ref == id) ref.reset();
  }
  auto& page = app.tools.page;
  if (page.editing_comment_id == id) page.editing_comment_id.reset();
  if (page.open_comment_id == id) page.open_comment_id.reset();
  // Cancelled, not committed: a commit would find the mark missing and write it anew.
  if (m.editing_text == id) cancel_text_edit(app);
  if (app.strings.barre_dial.edited_id == id) barre_label::close_barre_dial(app.strings.barre_dial);
  // Editors open on the removed mark go without their commit, which would write it back.
  auto& notation = app.strings.notation;
  if (notation.target && std::holds_alternative<NotationDial::Existing>(*notation.target) &&
      std::get<NotationDial::Existing>(*notation.target).id == id)
    close_notation(notation);
  if (m.fretboard_editor && m.fretboard_editor->stored_id == id) m.fretboard_editor.reset();
  if (app.strings.fingerboard_editor && app.strings.fingerboard_editor->id == id) app.strings.fingerboard_editor.reset();
  if (m.keyboard_editor && m.keyboard_editor->id == id) m.keyboard_editor.reset();
  for (auto* t : {&m.targets.barre, &m.targets.metric_ruler, &m.targets.violin_guide, &m.targets.piano_guide,
                  &m.targets.violin_fingerboard, &m.targets.violin_harmonic})
    if (*t == id) t->reset();
  if (m.magic_pen_placed && m.magic_pen_placed->id == id) m.magic_pen_placed.reset();
  if (app.last_placed && app.last_placed->id == id) app.last_placed.reset();
  if (app.selection && app.selection->id == id) {
    app.selection.reset();
    app.tools.page.context_target.reset();
    m.move_drag.reset();
  }
}

}  // namespace client::app
