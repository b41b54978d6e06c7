#pragma once
// The Export to PDF command: a save dialog in the score's folder, a fresh snapshot of the shared
// document, the export on a worker, and its outcome on the crash-report path, the standard streams
// and a notice in the window.
#include <functional>
#include <iosfwd>
#include <string>

#include "client/app/pdf_viewer_app.h"
#include "client/export/export_pdf.h"

namespace client::pdf_export {

struct ExportActionHooks {
  // The crash-report path; empty sends nothing.
  std::function<void(const std::string&)> report_crash;
  // The window's notices of a success and of a failure; empty shows nothing.
  std::function<void(const std::string&)> notice;
  std::function<void(const std::string&)> failure_notice;
  std::ostream* out = nullptr;  // standard output when null
  std::ostream* err = nullptr;  // standard error when null
  ExportOptions options;
};

// Asks for the target and starts the export on a worker (nothing while one runs). The document
// takes no edits until its outcome is taken; the hooks are called then, on this thread.
void export_pdf_action(app::PdfViewerApp& app, const ExportActionHooks& hooks = {});

// Takes the running export's outcome when its worker is done and tells it: true when it ended in
// this call.
bool take_export_result(app::PdfViewerApp& app);
// Waits for the running export, if any, and tells its outcome.
void wait_for_export(app::PdfViewerApp& app);

}  // namespace client::pdf_export
