#pragma once
// The Export to PDF command: a save dialog in the score's folder, a fresh snapshot of the shared
// document, the export, and its outcome on the crash-report path, the standard streams and a
// notice in the window.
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

void export_pdf_action(app::PdfViewerApp& app, const ExportActionHooks& hooks = {});

}  // namespace client::pdf_export
