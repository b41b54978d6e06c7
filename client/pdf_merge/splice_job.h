#pragma once
// The part of a page insertion that runs off the interface thread: the new score made with PDFium
// and, for a local score, the backup, the score file and its annotation file.
#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/app/insertion_state.h"
#include "client/sidecar/sidecar_state.h"
#include "shared/pdf/blank_pdf.h"

namespace client::pdf_merge {

struct SpliceJob {
  std::shared_ptr<const std::vector<uint8_t>> target;
  std::optional<std::vector<uint8_t>> source;  // pages of another PDF; none: blank pages
  std::vector<size_t> pages;                   // of the source, in order
  shared::pdf::BlankPdfRequest blank;          // when there is no source
  bool append = true;
  // A local score with a path: the files the worker writes, in this order.
  struct Files {
    std::filesystem::path pdf, annotations;
    sidecar::SidecarState state;  // the marks as they stand after the insertion; the new score goes in
    SpliceFiles seams;
  };
  std::optional<Files> files;
};

// Writes a score file through the seam, or atomically.
shared::Status<std::string> write_pdf(const SpliceFiles& seams, const std::filesystem::path& path,
                                      std::span<const uint8_t> bytes);

// Makes the new score and writes the files. A failed score write leaves the annotation file alone;
// a failed annotation write puts the old score back, so either both files are new or both are old
// (unless putting it back failed too).
SpliceOutcome run_splice_job(SpliceJob job, SpliceProgress& progress);

// Runs the job on a detached worker; its outcome goes to `tx`, then `repaint` is called.
void spawn_splice_job(SpliceJob job, std::shared_ptr<SpliceProgress> progress,
                      shared::Sender<SpliceOutcome> tx, std::function<void()> repaint);

// Every mark of the snapshot moves `count` pages down, saturating at 65535.
void shift_snapshot_pages(sidecar::SidecarState& state, uint16_t count);

}  // namespace client::pdf_merge
