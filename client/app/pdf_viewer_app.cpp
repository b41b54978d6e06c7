/*
 * Builds the application object and manages the life of its document: creation, tracking of
 * unsaved changes, undo and redo, and closing. The shared document holds the marks, the snapshot
 * in sidecar_ mirrors them, and the undo manager observes the document. Loading copies the
 * snapshot into the document, while undo and redo rebuild the snapshot from it. The undo manager
 * has to be replaced together with its document and destroyed before it. Closing builds on
 * fresh_document, which swaps the document and clears the state tied to the old one.
 */
#include "client/app/pdf_viewer_app.h"

#include <system_error>

#include "client/app/markup_ops.h"
#include "client/pdf/worker_gate.h"
#include "shared/sys/test_session.h"
#include "platform/desktop/process.h"

namespace client::app {

// The session keeps the test session object as well as its path, so the object lives as long as
// the session that uses its folder.
AppSession AppSession::fresh() {
  AppSession s;
  s.test_session = shared::sys::TestSession::create();
  s.folder = s.test_session->path();
  return s;
}

AppServices AppServices::desktop() {
  AppServices s;
  s.dialogs = platform::dialogs::system_dialogs();
  s.notifier = platform::notify::desktop_notifier();
  s.executable_path = platform::desktop::startup_executable();
  return s;
}

PdfViewerApp::PdfViewerApp(history::HistoryManager history, AppSession session)
    : session_(std::move(session)), history_(std::make_unique<history::HistoryManager>(std::move(history))) {
  doc_ = new_doc();
  undo_mgr_ = create_undo_mgr(*doc_, session_.clock);
  mark_saved();
}

// A state vector counts what each client has inserted and does not move on a deletion. The second
// value covers that: an update encoded against the document's own vector carries no insertions,
// only the deletions.
void PdfViewerApp::mark_saved() {
  document.saved_state = doc_->state_vector();
  document.saved_deletes = doc_->encode_state_as_update(document.saved_state);
}

bool PdfViewerApp::changed_since_saved() const { return changed_since(document.saved_state, document.saved_deletes); }

bool PdfViewerApp::changed_since(const ydoc::StateVector& state, const std::vector<uint8_t>& deletes) const {
  auto sv = doc_->state_vector();
  // Deleting a mark can leave the vectors equal, and then the encoded deletions tell the
  // difference. They are only encoded when the vectors match.
  return sv != state || doc_->encode_state_as_update(sv) != deletes;
}

std::unique_ptr<ydoc::Doc> PdfViewerApp::new_doc() const {
  ydoc::DocOptions opts;
  // Without an id from the session, the options keep the library's own choice of client id.
  if (session_.client_id) opts.client_id = *session_.client_id;
  return std::make_unique<ydoc::Doc>(opts);
}

std::unique_ptr<ydoc::UndoManager> PdfViewerApp::create_undo_mgr(ydoc::Doc& doc,
                                                                 std::shared_ptr<shared::sys::Clock> clock) {
  return model::create_undo_mgr(doc, std::move(clock));
}

magic_pen::ToolList PdfViewerApp::active_magic_pen_tools() const {
  return magic_pen::offered_tools(strings.magic_pen_tools, tools.switches.show_guitar_toolbar);
}

void PdfViewerApp::adopt_snapshot(sidecar::SidecarState loaded, bool clear_undo_history) {
  sidecar_ = std::move(loaded);
  sidecar_.sync_to_doc(*doc_);
  // Cleared after the sync, so that undo cannot take back the loading itself.
  if (clear_undo_history) undo_mgr_->clear();
}

void PdfViewerApp::refresh_snapshot_from_doc() {
  auto fresh = sidecar::SidecarState::from_doc(*doc_);
  // The PDF's path and embedded bytes are carried over from the old snapshot, and must be moved
  // out before the assignment below replaces it.
  fresh.pdf_path = std::move(sidecar_.pdf_path);
  fresh.embedded_pdf = std::move(sidecar_.embedded_pdf);
  sidecar_ = std::move(fresh);
}

bool PdfViewerApp::undo() {
  if (read_only) return false;  // received updates are undo steps too
  bool changed = undo_mgr_->undo();
  // The undo manager changes only the document, so the snapshot is rebuilt from it; when there was
  // nothing to undo, it stays as it is.
  if (changed) refresh_snapshot_from_doc();
  return changed;
}

bool PdfViewerApp::redo() {
  if (read_only) return false;
  bool changed = undo_mgr_->redo();
  if (changed) refresh_snapshot_from_doc();
  return changed;
}

// Puts an empty document in place of the current one and marks it as saved, so it does not count
// as changed. The mode, the path and the loaded pages stay; close_document resets those.
void PdfViewerApp::fresh_document() {
  undo_mgr_.reset();  // before the document it observes
  doc_ = new_doc();
  undo_mgr_ = create_undo_mgr(*doc_, session_.clock);
  sidecar_ = {};
  end_document_state();
  mark_saved();
  document.leave_refused = false;
  document.sidecar_origin = SidecarOrigin::None;
  document.sidecar_read_path.clear();
}

void PdfViewerApp::end_document_state() {
  // The view: scroll, page jumps, the zoom's anchor, what was sent to a room; the field typing and
  // the scroll area's offset go in the interface when it sees the new number.
  const uint64_t ended = board.document + 1;
  // The whole board state is reset, so the next number was worked out beforehand: after document 4
  // comes 5, not the default again.
  board = BoardState{};
  board.document = ended;
  document.current_page->store(0, std::memory_order_relaxed);
  document.last_zoom_change.reset();
  document.page_rects.clear();
  document.search = SearchState{};
  // Followed places and the room's page jumps.
  presence.pending_follow.reset();
  room_sync.scroll_to_page.reset();
  room_sync.followed_place_wait.reset();
  document.pages.hold_view = false;
  room_sync.current_page = 0;
  // The comment pop-up and editor, the context menu, the panel's edit and jump.
  tools.page = PageUiState{};
  auto& comments = status.comments;
  comments.panel_edit_comment_id.reset();
  comments.panel_edit_buffer.clear();
  comments.pending_delete_comment_id.reset();
  comments.pending_comment_jump.reset();
  // Selection, dials, editors and marks half drawn.
  selection.reset();
  last_placed.reset();
  markup.drop_document_state();
  end_stamp_gesture();
  strings.fingerboard_editor.reset();
  strings.notation.target.reset();
  strings.notation.drawn_center.reset();
  strings.barre_dial = {};
  strings.magic_pen.reset();
  live.current_stroke.reset();
  live.pending_voice_mark.reset();
  for (auto* d : {&live.barre_drag, &live.ligado_drag, &live.ruler_drag, &live.violin_guide_drag, &live.piano_guide_drag})
    d->clear();
}

void PdfViewerApp::end_stamp_gesture() {
  strings.stamp_gesture = {};
  markup.piano.harmony_track = {};
}

void PdfViewerApp::close_document() {
  fresh_document();
  mode = AppMode{};
  // Undo and redo refuse to work while this is set, so it must not outlive the document it was set
  // for.
  read_only = false;
  current_path.clear();
  document.pages.pdf_data.reset();
  pdf::drop_document_pages(document.pages);
  document.pages.page_sizes.clear();
  document.pages.load_started.reset();
  document.blank_color = {};
}

}  // namespace client::app
