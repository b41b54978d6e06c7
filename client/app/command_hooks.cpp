/*
 * Connects the application's command table to the functions that carry the commands out.
 */
#include "client/app/command_hooks.h"

#include "client/app/leaving.h"
#include "client/app/presenter_role.h"
#include "client/export/export_action.h"
#include "client/pdf_merge/insertion.h"

namespace client::app {

void install_landed_command_hooks(PdfViewerApp& app) {
  // Must be a reference: a copy would take the hooks and leave the app's table unchanged.
  auto& h = app.commands;
  // The hooks capture nothing and act on the app passed at call time. Save and save as differ only
  // in the flag.
  h.save = [](PdfViewerApp& a) { save_annotations_action(a, false); };
  h.save_as = [](PdfViewerApp& a) { save_annotations_action(a, true); };
  h.export_pdf = [](PdfViewerApp& a) { pdf_export::export_pdf_action(a); };
  h.add_pages = [](PdfViewerApp& a) { pdf_merge::handle_add_pages_action(a); };
  h.insert_blank_page = [](PdfViewerApp& a) { pdf_merge::open_insert_blank_modal(a); };
  h.request_present = trigger_request_present;
  h.start_presenting = trigger_start_presenting;
  h.stop_presenting = trigger_stop_presenting;
  h.about = [](PdfViewerApp& a) { a.status.windows.about_open = true; };
}

}  // namespace client::app
