/*
 * Makes the new score for a page insertion on a worker thread and, when the job names files,
 * writes the backup, the score and the annotation file in that order. spawn_splice_job moves the
 * job into a detached thread, where run_splice_job does the work and its outcome goes back through
 * the channel. The progress object is shared with the caller and names the step under way. Errors
 * travel inside the outcome, whose bytes are filled only when the job reaches its end.
 */
#include "client/pdf_merge/splice_job.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "client/pdf/worker_gate.h"
#include "client/pdf_merge/merge.h"
#include "client/sidecar/kinds.h"
#include "client/sidecar/sidecar_file.h"
#include "shared/panic.h"
#include "shared/sys/atomic_write.h"

namespace client::pdf_merge {

shared::Status<std::string> write_pdf(const SpliceFiles& seams, const std::filesystem::path& path,
                                      std::span<const uint8_t> bytes) {
  if (seams.write_pdf) return seams.write_pdf(path, bytes);
  return shared::sys::atomic_write(path.string(), bytes);
}

namespace {

shared::Result<bool> backup(const SpliceFiles& seams, const std::filesystem::path& path) {
  if (seams.backup) return seams.backup(path);
  return make_backup_once(path);
}

}  // namespace

// The clamp matches shift_page_indices, so the snapshot and the shared document number the same
// mark alike: 65534 moved by 3 becomes 65535 in both.
void shift_snapshot_pages(sidecar::SidecarState& state, uint16_t count) {
  if (count == 0) return;
  sidecar::for_each_kind([&](auto, std::string_view, auto member) {
    for (auto& [key, rec] : state.*member)
      rec.page_index = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{rec.page_index} + count, 65535));
  });
}

SpliceOutcome run_splice_job(SpliceJob job, SpliceProgress& progress) {
  SpliceOutcome out;
  const std::span<const uint8_t> target = job.target ? std::span<const uint8_t>(*job.target) : std::span<const uint8_t>();
  if (!job.source) {
    auto blank = shared::pdf::generate_blank_pdf(job.blank);
    if (!blank) {
      out.error = blank.error().message();
      return out;
    }
    job.source = std::move(*blank);
    // All blank pages are taken in order: a page count of 3 gives {0, 1, 2}.
    job.pages.resize(job.blank.page_count);
    for (size_t i = 0; i < job.pages.size(); ++i) job.pages[i] = i;
  }
  auto merged = merge_pdf(target, *job.source, job.pages, job.append);
  // The source is not needed after the merge, so its memory is freed before the files are written.
  job.source.reset();
  if (!merged) {
    out.error = merged.error().message();
    return out;
  }
  if (job.files) {
    auto& f = *job.files;
    progress.step = SpliceProgress::Backup;
    // A failed backup is noted in the outcome but does not stop the insertion.
    if (auto made = backup(f.seams, f.pdf); !made) out.backup_error = made.error();
    progress.step = SpliceProgress::Score;
    if (auto w = write_pdf(f.seams, f.pdf, *merged); !w) {
      out.write_error = w.error();
      return out;
    }
    progress.step = SpliceProgress::Annotations;
    // A copy, since the merged bytes are also returned in the outcome.
    f.state.embedded_pdf = *merged;
    if (auto w = sidecar::write_sidecar_file(f.annotations, f.state); !w) {
      out.annotation_error = w.error();
      // The score goes back to the bytes its annotation file still numbers.
      if (write_pdf(f.seams, f.pdf, target)) {
        out.restored = true;
        return out;
      }
    }
  }
  progress.step = SpliceProgress::Done;
  out.bytes = std::move(*merged);
  return out;
}

void spawn_splice_job(SpliceJob job, std::shared_ptr<SpliceProgress> progress, shared::Sender<SpliceOutcome> tx,
                      std::function<void()> repaint) {
  try {
    // The ticket is made on the calling thread and lives in the closure, so it is held until the
    // worker has finished, repaint included.
    std::thread([ticket = std::make_shared<pdf::WorkerTicket>(), job = std::move(job), progress = std::move(progress),
                 tx = std::move(tx), repaint = std::move(repaint)]() mutable {
      shared::run_guarded([&] { (void)tx.send(run_splice_job(std::move(job), *progress)); });
      // The sender goes before the repaint, so a frame that finds no outcome sees the worker gone.
      { auto gone = std::move(tx); }
      if (repaint) repaint();
    }).detach();
  } catch (const std::system_error&) {
    shared::panic("failed to spawn thread");
  }
}

}  // namespace client::pdf_merge
