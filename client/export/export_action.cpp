#include "client/export/export_action.h"

#include <iostream>

#include "client/app/file_paths.h"
#include "client/sidecar/sidecar_file.h"

namespace client::pdf_export {

namespace {

namespace fs = std::filesystem;

// Why the export may not write at `target`, or none: the score itself, its marks, or any
// annotation file, by the name chosen or the name a link leads to.
const char* refusal(const app::PdfViewerApp& app, const fs::path& target) {
  if (app::is_open_pdf(target, app.current_path)) return app::kTargetIsOpenPdf;
  const fs::path own = app.current_path.empty() ? fs::path() : sidecar::annotation_path(app.current_path);
  for (const fs::path& marks : {own, app.document.sidecar_read_path})
    if (!marks.empty() && app::same_file(target, marks)) return app::kTargetIsOwnMarks;
  std::error_code ec;
  const fs::path led_to = fs::weakly_canonical(target, ec);
  if (app::file_extension(target) == "vemu" || (!ec && app::file_extension(led_to) == "vemu"))
    return app::kTargetIsMarksFile;
  return nullptr;
}

}  // namespace

void export_pdf_action(app::PdfViewerApp& app, const ExportActionHooks& hooks) {
  if (app.document.headless) return;
  const auto& dialogs = app.services().dialogs;
  if (!dialogs) return;  // no dialogs: a cancelled one
  platform::dialogs::DialogRequest req;
  req.kind = platform::dialogs::DialogRequest::Kind::Save;
  req.filters = {{"PDF", {"pdf"}}};
  // In the score's folder, under a name that is not the score's own.
  if (!app.current_path.empty())
    req.default_name = (app.current_path.parent_path() / (app.current_path.stem().native() + " (annotated).pdf")).native();
  const auto path = dialogs->save_file(req);
  if (!path) return;
  const auto& bytes = app.pdf_bytes();
  if (!bytes) return;
  std::ostream& out = hooks.out ? *hooks.out : std::cout;
  std::ostream& err = hooks.err ? *hooks.err : std::cerr;
  if (const char* why = refusal(app, *path)) {
    // Nothing is written over the score or over marks: those would be lost for a copy.
    err << "Failed to export PDF: " << why << '\n';
    if (hooks.failure_notice) hooks.failure_notice(std::string("Could not export the PDF: ") + why);
    return;
  }
  const sidecar::SidecarState snapshot = sidecar::SidecarState::from_doc(app.doc());
  // The export reads its own copy: nothing it draws from can change under it.
  const std::vector<uint8_t> copy = *bytes;
  auto done = export_pdf(copy, snapshot, *path, app.zoom, hooks.options);
  if (!done) {
    if (hooks.report_crash) hooks.report_crash("Export PDF Error: " + done.error().text);
    err << "Failed to export PDF: " << done.error().text << '\n';
    if (hooks.failure_notice) hooks.failure_notice("Could not export the PDF: " + done.error().text);
    return;
  }
  out << "Export PDF successful to: \"" << path->string() << "\"\n";
  if (hooks.notice) hooks.notice("Exported " + path->filename().string());
}

}  // namespace client::pdf_export
