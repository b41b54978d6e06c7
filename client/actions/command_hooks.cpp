/*
 * Binds the application's command slots to the functions that carry them out, so code that
 * triggers a command needs only the application object. Each slot receives the application as an
 * argument when it is called and captures nothing at installation. Export is the one slot with
 * steps of its own: it builds its reporting callbacks, commits open editors if input is not
 * blocked, and then exports.
 */
#include "client/actions/command_hooks.h"

#include "client/actions/documents.h"
#include "client/actions/editor_commits.h"
#include "client/actions/frame_driver.h"
#include "client/actions/leaving.h"
#include "client/actions/presenter_role.h"
#include "client/actions/room_start.h"
#include "client/crash/report_crash.h"
#include "client/export/export_action.h"
#include "client/pdf_merge/insertion.h"

namespace client::app {

void install_landed_command_hooks(PdfViewerApp& app) {
  auto& h = app.commands;
  h.save = [](PdfViewerApp& a) { save_annotations_action(a, false); };
  h.save_as = [](PdfViewerApp& a) { save_annotations_action(a, true); };
  h.export_pdf = [](PdfViewerApp& a) {
    pdf_export::ExportActionHooks hooks;
    // These callbacks hold the application by reference, so they must not be kept beyond its
    // lifetime.
    hooks.report_crash = [&a](const std::string& text) {
      crash::report_crash(text, a.document.headless, a.user_name());
    };
    hooks.notice = [&a](const std::string& text) { toast(a, text); };
    hooks.failure_notice = [&a](const std::string& text) { toast_failure(a, text); };
    // The file holds what the open editors show; nothing is written while a worker holds the document.
    if (!input_blocked(a)) commit_open_editors(a);
    pdf_export::export_pdf_action(a, hooks);
  };
  h.add_pages = [](PdfViewerApp& a) { pdf_merge::handle_add_pages_action(a); };
  h.insert_blank_page = [](PdfViewerApp& a) { pdf_merge::open_insert_blank_modal(a); };
  h.load_pdf = [](PdfViewerApp& a, std::vector<uint8_t> bytes) { load_pdf(a, std::move(bytes)); };
  // Callers get a yes or no here: every outcome except a failed save counts as true.
  h.save_annotations = [](PdfViewerApp& a) { return save_annotations_action(a, false) != SaveOutcome::Failed; };
  h.prepare_annotation_save = [](PdfViewerApp& a) { return prepare_annotation_save(a); };
  h.open_file_path = [](PdfViewerApp& a, const std::filesystem::path& p) { open_file_path(a, p); };
  // Sharing a room and opening the room window are the same action, so a change to that function
  // affects both commands.
  h.share_room = trigger_open_room_window;
  h.open_room_window = trigger_open_room_window;
  h.request_present = trigger_request_present;
  h.start_presenting = trigger_start_presenting;
  h.stop_presenting = trigger_stop_presenting;
  h.about = [](PdfViewerApp& a) { a.status.windows.about_open = true; };
}

}  // namespace client::app
