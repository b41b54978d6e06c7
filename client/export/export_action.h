#pragma once
// The Export to PDF command: a save dialog, a fresh snapshot of the shared document, the export,
// and its outcome on the crash-report path and the standard streams. Nothing shows in the window.
#include <functional>
#include <iosfwd>
#include <string>

#include "client/app/pdf_viewer_app.h"
#include "client/export/export_pdf.h"

namespace client::pdf_export {

struct ExportActionHooks {
  // The crash-report path; empty sends nothing.
  std::function<void(const std::string&)> report_crash;
  std::ostream* out = nullptr;  // standard output when null
  std::ostream* err = nullptr;  // standard error when null
  ExportOptions options;
};

void export_pdf_action(app::PdfViewerApp& app, const ExportActionHooks& hooks = {});

}  // namespace client::pdf_export
