#include "client/actions/leaving.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "client/actions/documents.h"
#include "client/actions/editor_commits.h"
#include "client/actions/frame_driver.h"
#include "client/app/markup_ops.h"
#include "client/pdf_merge/insertion.h"
#include "client/sidecar/sidecar_file.h"

namespace client::app {

namespace fs = std::filesystem;

namespace {

// Moves a file that opened damaged or unreadable aside before it is replaced, never over an
// earlier copy, and names the copy in `kept`. An error text when it could not be moved (the save
// must not go on).
std::optional<std::string> set_damaged_aside(PdfViewerApp& app, const fs::path& target, std::string& kept) {
  auto& d = app.document;
  if (d.sidecar_origin != SidecarOrigin::PossiblyDamaged && d.sidecar_origin != SidecarOrigin::Unreadable)
    return std::nullopt;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(target, ec)) || !same_file(target, d.sidecar_read_path)) return std::nullopt;
  const std::string base = target.native() + ".damaged-" + std::to_string(app.clock()->wall_millis() / 1000);
  for (int n = 0; n < 1000; ++n) {
    const std::string aside = n == 0 ? base : base + "-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      d.sidecar_origin = SidecarOrigin::None;
      kept = fs::path(aside).filename().native();
      return std::nullopt;
    }
    if (errno != EEXIST) return std::string("could not set the damaged file aside: ") + std::strerror(errno);
  }
  return std::string("could not set the damaged file aside: ") + std::strerror(EEXIST);
}

SaveOutcome write_and_report(PdfViewerApp& app, const fs::path& target) {
  std::string error, kept;
  if (auto e = set_damaged_aside(app, target, kept)) {
    error = *e;
  } else if (auto w = sidecar::write_sidecar_file(target, app.sidecar()); !w) {
    error = w.error();
  }
  if (!error.empty()) {
    std::cerr << kSaveFailedPrefix << error << '\n';
    toast_failure(app, kSaveFailedPrefix + error);
    return SaveOutcome::Failed;
  }
  std::cout << "Successfully saved annotations to: \"" << target.native() << "\"" << std::endl;
  if (!failure_showing(app))
    toast(app, kept.empty() ? std::string("Saved annotations (.vemu)")
                            : "Saved annotations (.vemu); the unreadable file is kept as " + kept);
  app.mark_saved();
  return SaveOutcome::Saved;
}

}  // namespace

std::optional<std::string> prepare_annotation_save(PdfViewerApp& app) {
  commit_open_editors(app);
  app.sidecar().sync_to_doc(app.doc());
  std::string kept;
  return set_damaged_aside(app, sidecar::annotation_path(app.current_path), kept);
}

SaveOutcome save_annotations_action(PdfViewerApp& app, bool save_as) {
  commit_open_editors(app);  // what an open editor holds is part of what is saved
  auto& snap = app.sidecar();
  snap.sync_to_doc(app.doc());
  if (!snap.embedded_pdf && app.pdf_bytes()) snap.embedded_pdf = *app.pdf_bytes();
  if (!app.current_path.empty()) snap.pdf_path = path_text(app.current_path);

  if (!save_as && !app.current_path.empty()) return write_and_report(app, sidecar::annotation_path(app.current_path));

  if (app.document.headless) return SaveOutcome::NoDialog;
  std::string name = "document.vemu";
  if (!app.current_path.empty()) {
    const std::string stem = app.current_path.stem().native();
    name = (shared::codec::valid_utf8(stem) ? stem : std::string("document")) + ".vemu";
  }
  platform::dialogs::DialogRequest req;
  req.kind = platform::dialogs::DialogRequest::Kind::Save;
  req.filters = {{"ZorvyVemu Annotations", {"vemu"}}};
  // Proposed in the score's folder.
  req.default_name = app.current_path.has_parent_path() ? (app.current_path.parent_path() / name).string() : name;
  std::optional<fs::path> chosen;
  if (app.services().dialogs) chosen = app.services().dialogs->save_file(req);
  if (!chosen) return say_if_dialog_missing(app) ? SaveOutcome::Failed : SaveOutcome::Cancelled;
  if (is_open_pdf(*chosen, app.current_path)) {
    // The annotations never replace the score they belong to.
    const std::string error = std::string(kSaveFailedPrefix) + kTargetIsOpenPdf;
    std::cerr << error << '\n';
    toast_failure(app, error);
    return SaveOutcome::Failed;
  }
  const SaveOutcome out = write_and_report(app, *chosen);
  if (out == SaveOutcome::Saved) app.current_path = with_extension(*chosen, "pdf");
  return out;
}

bool leave_document(PdfViewerApp& app, LeaveReason reason) {
  // Nothing leaves a document a dialog or a worker holds: the frame is not held up waiting.
  if (reason != LeaveReason::Quit && input_blocked(app)) {
    toast(app, blocked_word(app));
    return false;
  }
  // A Quit its caller did not put off waits for the insertion: its files are whole, its marks moved.
  pdf_merge::wait_for_splice(app);
  auto& d = app.document;
  commit_open_editors(app);  // a room gets them too
  if (!local_document(app)) return true;  // a room keeps its marks; home has none
  if (reason == LeaveReason::Quit && d.leave_refused && failure_showing(app)) return true;
  if (!app.changed_since_saved()) return true;
  const SaveOutcome out = save_annotations_action(app, false);
  if (out == SaveOutcome::Saved) {
    d.leave_refused = false;
    return true;
  }
  if (out != SaveOutcome::Failed) toast_failure(app, std::string(kSaveFailedPrefix) + "the document was not saved");
  d.leave_refused = reason == LeaveReason::Quit;
  return false;
}

}  // namespace client::app
