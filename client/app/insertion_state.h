#pragma once
// The page insertion's fields of the application object: the add-pages source, the blank-pages
// dialog and the file seams a splice writes through.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/app/blank_modal.h"
#include "shared/result.h"

namespace client::pdf_merge {

// Test seams over the files a local insertion writes; empty members take the real ones.
struct SpliceFiles {
  std::function<shared::Status<std::string>(const std::filesystem::path&, std::span<const uint8_t>)> write_pdf;
  std::function<shared::Result<bool>(const std::filesystem::path&)> backup;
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
};

}  // namespace client::pdf_merge
