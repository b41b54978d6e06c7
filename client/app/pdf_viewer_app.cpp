#include "client/app/pdf_viewer_app.h"

#include <system_error>

namespace client::app {

std::unique_ptr<PdfViewerApp> PdfViewerApp::with_session(AppSession session) {
  if (!session.clock) session.clock = shared::sys::system_clock();
  if (!session.folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(session.folder, ec);  // a failure shows at the first write
  }
  return std::unique_ptr<PdfViewerApp>(new PdfViewerApp(std::move(session)));
}

PdfViewerApp::PdfViewerApp(AppSession session) : session_(std::move(session)) {
  doc_ = new_doc();
  undo_mgr_ = create_undo_mgr(*doc_, session_.clock);
}

std::unique_ptr<ydoc::Doc> PdfViewerApp::new_doc() const {
  ydoc::DocOptions opts;
  if (session_.client_id) opts.client_id = *session_.client_id;
  return std::make_unique<ydoc::Doc>(opts);
}

std::unique_ptr<ydoc::UndoManager> PdfViewerApp::create_undo_mgr(ydoc::Doc& doc,
                                                                 std::shared_ptr<shared::sys::Clock> clock) {
  return model::create_undo_mgr(doc, std::move(clock));
}

void PdfViewerApp::adopt_snapshot(sidecar::SidecarState loaded, bool clear_undo_history) {
  sidecar_ = std::move(loaded);
  sidecar_.sync_to_doc(*doc_);
  if (clear_undo_history) undo_mgr_->clear();
}

void PdfViewerApp::refresh_snapshot_from_doc() {
  auto fresh = sidecar::SidecarState::from_doc(*doc_);
  fresh.pdf_path = std::move(sidecar_.pdf_path);
  fresh.embedded_pdf = std::move(sidecar_.embedded_pdf);
  sidecar_ = std::move(fresh);
}

bool PdfViewerApp::undo() {
  bool changed = undo_mgr_->undo();
  if (changed) refresh_snapshot_from_doc();
  return changed;
}

bool PdfViewerApp::redo() {
  bool changed = undo_mgr_->redo();
  if (changed) refresh_snapshot_from_doc();
  return changed;
}

void PdfViewerApp::close_document() {
  undo_mgr_.reset();  // before the document it observes
  doc_ = new_doc();
  undo_mgr_ = create_undo_mgr(*doc_, session_.clock);
  sidecar_ = {};
  mode = AppMode{};
  selection.reset();
  last_placed.reset();
  markup.drop_document_state();
  current_path.clear();
  pdf_bytes.reset();
}

}  // namespace client::app
