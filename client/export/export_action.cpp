#include "client/export/export_action.h"

#include <iostream>
#include <system_error>
#include <thread>

#include "client/app/file_paths.h"
#include "client/pdf/worker_gate.h"
#include "client/sidecar/sidecar_file.h"
#include "shared/panic.h"
#include "shared/sys/heap.h"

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

// What the worker reads: its own share of the score's bytes and a snapshot of the marks, so
// nothing it draws from changes under it.
struct ExportJob {
  std::shared_ptr<const std::vector<uint8_t>> pdf;
  sidecar::SidecarState marks;
  fs::path target;
  float zoom = 1;
  ExportOptions options;
};

ExportOutcome run_export_job(ExportJob job) {
  ExportOutcome out;
  if (auto done = export_pdf(*job.pdf, job.marks, job.target, job.zoom, job.options); !done)
    out.error = std::move(done.error().text);
  // What the export held goes back to the system, not only to the heap.
  job = {};
  shared::sys::give_back_free_heap();
  return out;
}

void spawn_export_job(ExportJob job, std::shared_ptr<ExportProgress> progress, shared::Sender<ExportOutcome> tx,
                      std::function<void()> repaint) {
  job.options.progress = progress.get();
  try {
    std::thread([ticket = std::make_shared<pdf::WorkerTicket>(), job = std::move(job), progress = std::move(progress),
                 tx = std::move(tx), repaint = std::move(repaint)]() mutable {
      shared::run_guarded([&] { (void)tx.send(run_export_job(std::move(job))); });
      // The sender goes before the repaint, so a frame that finds no outcome sees the worker gone.
      { auto gone = std::move(tx); }
      if (repaint) repaint();
    }).detach();
  } catch (const std::system_error&) {
    shared::panic("failed to spawn thread");
  }
}

// The outcome as the command tells it: the crash-report path, the standard streams, the notice.
std::function<void(const ExportOutcome&)> teller(const ExportActionHooks& hooks, fs::path path) {
  return [hooks, path = std::move(path)](const ExportOutcome& o) {
    std::ostream& out = hooks.out ? *hooks.out : std::cout;
    std::ostream& err = hooks.err ? *hooks.err : std::cerr;
    if (o.error) {
      if (hooks.report_crash) hooks.report_crash("Export PDF Error: " + *o.error);
      err << "Failed to export PDF: " << *o.error << '\n';
      if (hooks.failure_notice) hooks.failure_notice("Could not export the PDF: " + *o.error);
      return;
    }
    out << "Export PDF successful to: \"" << path.string() << "\"\n";
    if (hooks.notice) hooks.notice("Exported " + path.filename().string());
  };
}

}  // namespace

void export_pdf_action(app::PdfViewerApp& app, const ExportActionHooks& hooks) {
  if (app.document.headless || app.exporting.running) return;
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
  const auto bytes = app.pdf_bytes();
  if (!bytes) return;
  if (const char* why = refusal(app, *path)) {
    // Nothing is written over the score or over marks: those would be lost for a copy.
    (hooks.err ? *hooks.err : std::cerr) << "Failed to export PDF: " << why << '\n';
    if (hooks.failure_notice) hooks.failure_notice(std::string("Could not export the PDF: ") + why);
    return;
  }
  ExportJob job{bytes, sidecar::SidecarState::from_doc(app.doc()), *path, app.zoom, hooks.options};
  if (app.exporting.write_file && !job.options.write_file) job.options.write_file = app.exporting.write_file;
  RunningExport run;
  run.page_count = app.document.pages.page_sizes.size();
  run.progress = std::make_shared<ExportProgress>();
  run.finish = teller(hooks, *path);
  auto [tx, rx] = shared::channel<ExportOutcome>();
  run.rx = std::move(rx);
  auto repaint = app.services().repaint_after;
  spawn_export_job(std::move(job), run.progress, std::move(tx), [repaint] {
    if (repaint) repaint(std::chrono::milliseconds(0));
  });
  app.exporting.running = std::move(run);
}

bool take_export_result(app::PdfViewerApp& app) {
  auto& running = app.exporting.running;
  if (!running) return false;
  ExportOutcome out;
  const auto status = running->rx.try_recv(out);
  if (status == shared::RecvStatus::Empty) return false;
  RunningExport run = std::move(*running);
  running.reset();
  if (status == shared::RecvStatus::Disconnected) out.error = "the export stopped";
  // A failure ends the wait: its message shows, and the next Quit leaves.
  if (run.close_when_done && !out.error) app.exporting.close_now = true;
  run.finish(out);
  return true;
}

void wait_for_export(app::PdfViewerApp& app) {
  while (app.exporting.running && !take_export_result(app)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace client::pdf_export
