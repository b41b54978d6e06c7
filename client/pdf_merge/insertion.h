#pragma once
// Page insertion on the application object: the add-pages dialog's source and choices, the
// blank-pages dialog's state and decision, the two entry points and their common completion.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/app/insertion_state.h"
#include "client/pdf_merge/merge.h"
#include "shared/pdf/page_selection.h"
#include "shared/result.h"

namespace client::app {
class PdfViewerApp;
}
namespace client::pdf {
class PageSink;
}

namespace client::pdf_merge {

// Page-list and strip geometry of the add-pages dialog for a window of w × h points.
struct MergeModalSizes {
  float width = 0, height = 0;  // the dialog
  float list_height = 0;
  float preview_width = 0, preview_height = 0;
  float field_width = 0;  // the page-list field
};
MergeModalSizes merge_modal_sizes(float window_width, float window_height);

// The next page-shift record for `count` pages in front; this member's own sequence follows it.
void record_page_shift(app::PdfViewerApp& app, uint64_t count);

// The interface thread's part of an insertion once the new score is made (and, locally, written):
// page moves and the room's record when the pages went in front, a fresh snapshot and undo
// history, the reload, and in a room the room message.
void finish_splice(app::PdfViewerApp& app, std::vector<uint8_t> bytes, size_t count, bool append);

// The add-pages dialog's pages into the open score, made and written on a worker; the number
// being inserted, or the error when it did not start (a page list that does not parse shows on
// the dialog's error line). Success closes the dialog; a failed splice shows on its error line.
shared::Result<size_t, MergeError> apply_merge(app::PdfViewerApp& app, pdf::PageSink* sink = nullptr);

// `count` blank pages of the colour, sized as the first page (612 × 792 when it has no size),
// made and written on a worker.
void apply_insert_blank(app::PdfViewerApp& app, size_t count, shared::pdf::Rgb color, bool append);

// Takes the running insertion's outcome when its worker is done and completes it: true when it
// ended in this call. The sink releases the add-pages dialog's previews. A close put off on the
// insertion becomes `insertion.close_now` when the pages went in; a failure ends the wait.
bool take_splice_result(app::PdfViewerApp& app, pdf::PageSink* sink = nullptr);
// How long a wait for an insertion's worker lasts: a worker stuck past it is a fault, not a large score.
inline constexpr std::chrono::milliseconds kSpliceWaitLimit{std::chrono::minutes(2)};
// Waits up to `limit` for the running insertion, if any, and completes it. False when its worker
// was still running then: the failure is said, and the insertion stays running for a later frame.
bool wait_for_splice(app::PdfViewerApp& app, pdf::PageSink* sink = nullptr,
                     std::chrono::milliseconds limit = kSpliceWaitLimit);

// The add-pages dialog. The sink releases preview textures (none in headless runs).
void handle_add_pages_action(app::PdfViewerApp& app, pdf::PageSink* sink = nullptr);
void open_merge_source(app::PdfViewerApp& app, const std::filesystem::path& path, pdf::PageSink* sink = nullptr);
void close_merge_modal(app::PdfViewerApp& app, pdf::PageSink* sink = nullptr);
// The page list as it parses against the source's page count.
shared::Result<std::vector<size_t>, shared::pdf::SelectionError> merge_selection(const app::PdfViewerApp& app);

// The blank-pages dialog: opening in either mode, and carrying out what it decided.
shared::pdf::Rgb default_insert_blank_color(const app::PdfViewerApp& app);
void open_insert_blank_modal(app::PdfViewerApp& app);
void open_create_blank_modal(app::PdfViewerApp& app);
void close_blank_modal(app::PdfViewerApp& app);
void carry_out_blank_choice(app::PdfViewerApp& app, const ui::blank_modal::BlankModalChoice& choice);
// The new blank score: generated, saved where the user says (".pdf" added to a bare name,
// asking again when that name is taken), opened and remembered as blank.
void create_blank_score(app::PdfViewerApp& app, size_t count, shared::pdf::Rgb color);

}  // namespace client::pdf_merge
