#pragma once
// The page insertion's fields of the application object: the add-pages source, the blank-pages
// dialog and the file seams a splice writes through.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/app/blank_modal.h"
#include "shared/channel.h"
#include "shared/result.h"
#include "ydoc/ydoc.h"

namespace client::pdf_merge {

// Test seams over the files a local insertion writes; empty members take the real ones.
struct SpliceFiles {
  std::function<shared::Status<std::string>(const std::filesystem::path&, std::span<const uint8_t>)> write_pdf;
  std::function<shared::Result<bool>(const std::filesystem::path&)> backup;
};

// What an insertion's worker has done so far, read by the progress window.
struct SpliceProgress {
  enum Step : int { Making, Backup, Score, Annotations, Done };
  std::atomic<int> step{Making};
  bool writes_files = false;  // set before the worker starts
};

// What the worker hands back: the new score, or why there is none, and how the files went.
struct SpliceOutcome {
  std::optional<std::vector<uint8_t>> bytes;
  std::string error;  // no bytes: the splice's or the blank request's message
  std::optional<std::string> backup_error, write_error, annotation_error;
  bool restored = false;  // the score file holds its old bytes again after the annotation file failed
};

// An insertion whose worker runs. The document takes no edits meanwhile.
struct RunningSplice {
  size_t count = 0;
  bool append = true;
  bool from_dialog = false;  // the add-pages dialog stays open for a failure's error line
  std::shared_ptr<const std::vector<uint8_t>> target;  // the score the pages went into
  std::filesystem::path annotation_path;               // empty: no files written
  std::shared_ptr<SpliceProgress> progress;
  shared::Receiver<SpliceOutcome> rx;
  // The document as the annotation file the worker writes holds it: what was done after this point
  // stays unsaved.
  ydoc::StateVector written_state;
  std::vector<uint8_t> written_deletes;
  bool close_when_done = false;  // a close asked for while the worker ran
};

// The insertion's fields of the application object. The add-pages dialog is open while
// `document.add_pages_open` is set; its page count, previews, preview stream and error line are
// the page streams' merge fields.
struct PageInsertion {
  std::optional<std::filesystem::path> merge_source_path;
  std::optional<std::vector<uint8_t>> merge_source_bytes;
  std::string merge_pages_text = "all";
  bool merge_append = true;  // kept from one use of the dialog to the next
  std::optional<ui::blank_modal::BlankModalState> blank_modal;
  SpliceFiles files;
  std::optional<RunningSplice> running;
  bool close_now = false;  // the insertion a close waited for has ended; the next frame closes
};

}  // namespace client::pdf_merge
