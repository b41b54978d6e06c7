#pragma once
// The annotated-PDF export's fields of the application object: the export whose worker runs, the
// close it put off, and the seam the finished file is written through.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "shared/channel.h"
#include "shared/result.h"

namespace client::pdf_export {

// Writes the finished file; empty takes the atomic write.
using WriteFile = std::function<shared::Status<std::string>(const std::string& path, std::span<const uint8_t> bytes)>;

// What an export's worker has done so far, read by the progress window.
struct ExportProgress {
  enum Step : int { Drawing, Saving, Writing, Done };
  std::atomic<int> step{Drawing};
  std::atomic<uint32_t> pages{0};       // the score's, once the worker has opened it
  std::atomic<uint32_t> pages_done{0};  // of those, the pages the marks are drawn into
};

// What the worker hands back: none, or why the export failed.
struct ExportOutcome {
  std::optional<std::string> error;
};

// An export whose worker runs. The document takes no edits meanwhile.
struct RunningExport {
  size_t page_count = 0;
  std::shared_ptr<ExportProgress> progress;
  shared::Receiver<ExportOutcome> rx;
  // Tells the outcome, on the interface thread.
  std::function<void(const ExportOutcome&)> finish;
  bool close_when_done = false;  // a close asked for while the worker ran
};

struct ExportState {
  std::optional<RunningExport> running;
  bool close_now = false;  // the export a close waited for has ended; the next frame closes
  WriteFile write_file;          // test seam
};

}  // namespace client::pdf_export
