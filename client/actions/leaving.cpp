#include "client/actions/leaving.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "client/actions/documents.h"
#include "client/actions/editor_commits.h"
#include "client/actions/frame_driver.h"
#include "client/app/markup_ops.h"
#include "client/history/text_rules.h"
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

const char* leave_again_word(LeaveReason reason) {
  switch (reason) {
    case LeaveReason::Quit: return "Quit again to leave without saving";
    case LeaveReason::OpenAnother: return "Open it again to leave without saving";
    case LeaveReason::Close: break;
  }
  return "Close again to leave without saving";
}

// The word of a cancelled save dialog still shows: the next way out leaves without saving.
bool declined_word_showing(const PdfViewerApp& app) {
  const auto& s = app.status.status;
  if (!s || s->failure || app.clock()->steady_now() - s->at >= kToastLife) return false;
  for (LeaveReason r : {LeaveReason::Quit, LeaveReason::OpenAnother, LeaveReason::Close})
    if (s->text == leave_again_word(r)) return true;
  return false;
}

// The name a room gave the document, kept in it when the room left it as a local copy.
std::string room_name_in(const PdfViewerApp& app) {
  auto meta = app.doc().get_map("room_metadata");
  if (!meta) return {};
  auto txn = open_read(app.doc());
  auto v = txn.get(*meta, "room_name");
  return v && v->is_text() ? std::string(history::trim_white_space(v->text)) : std::string();
}

// The name the save dialog proposes: the score's, a room copy's room, or "document".
std::string proposed_name(const PdfViewerApp& app) {
  std::string stem = "document";
  if (!app.current_path.empty()) {
    stem = app.current_path.stem().native();
  } else if (std::string room = room_name_in(app); !room.empty()) {
    stem = std::move(room);
    std::replace(stem.begin(), stem.end(), '/', '-');  // a name, never a folder
    std::erase(stem, '\0');
    if (stem.starts_with('.')) stem.insert(0, "_");
  }
  if (stem.empty() || !shared::codec::valid_utf8(stem)) stem = "document";
  return stem + ".vemu";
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
  const std::string name = proposed_name(app);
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
  // A Quit while a worker writes the document waits for it: the window keeps drawing its progress
  // and the Quit comes again once the worker has ended.
  if (reason == LeaveReason::Quit) {
    if (auto& run = app.insertion.running) {
      run->close_when_done = true;
      return false;
    }
    if (auto& run = app.exporting.running) {
      run->close_when_done = true;
      return false;
    }
  } else if (input_blocked(app)) {
    // Nothing else leaves a document a dialog or a worker holds.
    toast(app, blocked_word(app));
    return false;
  }
  auto& d = app.document;
  commit_open_editors(app);  // a room gets them too
  if (!local_document(app)) return true;  // a room keeps its marks; home has none
  if (reason == LeaveReason::Quit && d.leave_refused && failure_showing(app)) return true;
  if (declined_word_showing(app)) return true;
  if (!app.changed_since_saved()) return true;
  const SaveOutcome out = save_annotations_action(app, false);
  if (out == SaveOutcome::Saved) {
    d.leave_refused = false;
    return true;
  }
  if (out == SaveOutcome::Cancelled) {
    // Not a failure: the document stays, and the same way out again leaves it unsaved.
    toast(app, leave_again_word(reason));
    return false;
  }
  if (out != SaveOutcome::Failed) toast_failure(app, std::string(kSaveFailedPrefix) + "the document was not saved");
  d.leave_refused = reason == LeaveReason::Quit;
  return false;
}

}  // namespace client::app
