#pragma once
// Placing, editing, deleting and restyling single marks, undo and redo, and the fretboard
// editor, as operations on the application object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/pdf_viewer_app.h"
#include "client/model/map_value.h"
#include "shared/panic.h"
#include "shared/safety.h"

namespace client::app {

// The state of these operations; the armed styles are read from the user state when the object
// is built.
MarkupState& markup(PdfViewerApp& app);

// The snapshot's map of a record kind.
template <class T>
sidecar::RecordMap<T>& snapshot_map(sidecar::SidecarState& s) {
  constexpr size_t k = PdfViewerApp::kind_index<T>();
  return s.*(std::get<k + sidecar::kFirstMapField>(sidecar::SidecarState::fields).ptr);
}

inline bool local_document(const PdfViewerApp& app) {
  return std::holds_alternative<AppMode::LocalDocument>(app.mode.value);
}
inline const std::string* room_code(const PdfViewerApp& app) {
  if (auto* r = std::get_if<AppMode::Room>(&app.mode.value)) return &r->code;
  return nullptr;
}

// Queues the document's unsent changes for the room (sync::broadcast_crdt_update).
void broadcast_crdt_update(PdfViewerApp& app);
// The same, even while the member may only view: a presenter's stand-down, the one change the
// relay takes from a read-only member (and only from the current presenter).
void broadcast_stand_down(PdfViewerApp& app);

// A write transaction of the document; failing to open one is an internal error.
ydoc::TransactionMut open_write(ydoc::Doc& doc);
ydoc::Transaction open_read(const ydoc::Doc& doc);

// Inserts one record under its id in one write transaction, without touching the undo capture.
template <class T>
void write_record(PdfViewerApp& app, std::string_view map_name, const T& record) {
  auto map = app.doc().get_or_insert_map(map_name);
  auto txn = open_write(app.doc());
  auto bytes = shared::encode(record);
  txn.insert(map, record.id, bytes);
  txn.commit();
}

// One record of a root map, read in a transaction of its own.
template <class T>
std::optional<T> read_stored(const PdfViewerApp& app, std::string_view map_name, std::string_view id) {
  auto txn = open_read(app.doc());
  return model::read_record<T>(app.doc(), txn, map_name, id);
}

// Removes the item's mark (any part of it) from its root map and the snapshot; true for a comment.
bool remove_markup(ydoc::TransactionMut& txn, ydoc::Doc& doc, sidecar::SidecarState& snapshot,
                   const SelectedItem& item);
// Moves a page and y across pages counted 1.0 high with a gap of 0.05.
void adjust_page_and_y(uint16_t& page, float& y, size_t page_count);
// In a room: the snapshot's comments become the room's cached comments.
void cache_current_room_comments(PdfViewerApp& app);

// Text marks
bool begin_text_edit(PdfViewerApp& app, std::string_view id);
// `pos`, when given, is where the editor showed the text: the mark moves there.
bool commit_text_edit(PdfViewerApp& app, std::string_view text, std::optional<PagePoint> pos = std::nullopt);
void cancel_text_edit(PdfViewerApp& app);

// Drops every reference to a mark that was just removed (by id, whatever the part): the
// selection with the context-menu target, the last placed and pen marks, the open text input,
// the comment edit area and popup, the barre and notation dials, the diagram editors (without
// their commit), the options bar's targets, the comment slots and cache.
void forget_removed_mark(PdfViewerApp& app, const std::string& id, bool was_comment);

// Voice highlights, ligados and audio clips
bool place_voice_mark(PdfViewerApp& app, uint16_t page_index, const std::vector<PagePoint>& points);
// width and height: the page's size on screen.
std::string place_ligado_returning_id(PdfViewerApp& app, uint16_t page_index, PagePoint start,
                                      std::optional<PagePoint> end, float width, float height);
void place_ligado(PdfViewerApp& app, uint16_t page_index, PagePoint start, std::optional<PagePoint> end, float width,
                  float height);
bool commit_active_audio(PdfViewerApp& app);

// Deletion, undo and redo send their change to the room themselves.
bool delete_selected_markup(PdfViewerApp& app);
void perform_undo(PdfViewerApp& app);
void perform_redo(PdfViewerApp& app);

// Restyling
bool restyle_placed(PdfViewerApp& app, const SelectedItem& item, Color color, float size);
bool restyle_last_placed_stamp(PdfViewerApp& app);
void restyle_selected_voice_mark(PdfViewerApp& app);
void arm_voice(PdfViewerApp& app, uint8_t voice);

// Fretboard diagrams
void open_fretboard_editor(PdfViewerApp& app, uint16_t page_index, PagePoint pos);
void edit_fretboard_diagram(PdfViewerApp& app, std::string_view id);
bool commit_fretboard_editor(PdfViewerApp& app);
bool restyle_fretboard(PdfViewerApp& app, std::string_view id);
bool arm_fretboard_style(PdfViewerApp& app);

// The articulation of a ligado: trimmed, upper-cased, kept when empty, "H", "P" or "S".
std::string ligado_articulation(std::string_view typed);

}  // namespace client::app
