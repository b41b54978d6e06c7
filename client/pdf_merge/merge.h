#pragma once
// Page insertion, headless: the PDF splice, the page moves of the marks, the room's page-shift
// record, the one-time backup and the room message.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/channel.h"
#include "shared/messages/messages.h"
#include "shared/result.h"
#include "ydoc/ydoc.h"

namespace client::pdf_merge {

struct MergeError {
  enum class Kind { NoPagesSelected, Pdfium };
  Kind kind = Kind::NoPagesSelected;
  std::string detail;  // Pdfium: the library's error
  // "No pages selected" or "PDF error: …".
  std::string message() const;
  bool operator==(const MergeError&) const = default;
};

// Test seam: returns true to make that PDFium step fail.
enum class MergeStep { Bind, OpenTarget, OpenSource, Import, Save };
using MergeFault = std::function<bool(MergeStep)>;

// The pages of `source` listed (0-based, repeats allowed) go before the target's first page or
// after its last.
shared::Result<std::vector<uint8_t>, MergeError> merge_pdf(std::span<const uint8_t> target,
                                                           std::span<const uint8_t> source,
                                                           const std::vector<size_t>& pages, bool append,
                                                           const MergeFault& fault = {});

// [0, 2, 3] → "1,3,4".
std::string to_pdfium_range(const std::vector<size_t>& pages);

// A picture (by its name's extension) becomes a one-page PDF; anything else passes through.
shared::Result<std::vector<uint8_t>> source_pdf_bytes(const std::string& file_name, std::vector<uint8_t> bytes);

// Every mark of the 22 maps moves `count` pages down, saturating at 65535, in one transaction.
// Entries that are not byte buffers or do not decode stay as they are.
void shift_page_indices(ydoc::Doc& doc, uint16_t count);

// "room_metadata" → "last_page_shift": sequence and count, or none.
std::optional<std::pair<uint64_t, uint64_t>> read_page_shift(const ydoc::Doc& doc);
// Parses "{seq}:{count}": split at the first colon, each an optional "+" then digits only.
std::optional<std::pair<uint64_t, uint64_t>> parse_page_shift(std::string_view text);
// Writes the next record for `count` pages in front; returns its sequence number (0 when count is 0).
uint64_t write_page_shift(ydoc::Doc& doc, uint64_t count);

// score.pdf → score.bak.pdf; a name without an extension gets ".bak.pdf".
std::filesystem::path backup_path(const std::filesystem::path& pdf);

// The whole file is copied to a temporary name beside it, then linked to the backup path only
// when nothing is there. Ok(true) when a backup was made, Ok(false) when one existed already.
shared::Result<bool> make_backup_once(const std::filesystem::path& pdf);

// Queues the room's new document: the PDF and every change since the last sent state vector,
// which then moves to the document's own. Returns whether a message was queued (a queue whose
// network thread has ended swallows it).
bool queue_replace_document(const ydoc::Doc& doc, const std::string& room_code, std::vector<uint8_t> pdf,
                            ydoc::StateVector& last_sent,
                            const shared::Sender<shared::messages::MessagePayload>& queue);

}  // namespace client::pdf_merge
