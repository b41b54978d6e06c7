#pragma once
// The search window's state changes: a search per edit of the query, taking its one result,
// stepping through the hits and closing. No window here; the bar draws in client/ui/search.
#include <string_view>

#include "client/app/pdf_viewer_app.h"

namespace client::app {

// Starts a search of the query in the open PDF: the new queue replaces the old one (whose
// search then stops at its next page) and the error is cleared. Nothing without a PDF.
void start_search(PdfViewerApp& app);

// The prologue's step: a result drops the queue; a failure becomes the error, a list replaces the
// matches (current 0, scroll when not empty). A queue whose search ended without sending counts
// as a failure. True when something was taken (the caller repaints).
bool take_search_result(PdfViewerApp& app);

// Closed: the flag, the matches, the query and any running search's queue go.
void close_search(SearchState& s);
void toggle_search(SearchState& s);

// Enter and the down arrow: one forward, wrapping; the up arrow: one back. Nothing without hits.
void next_match(SearchState& s);
void previous_match(SearchState& s);

// What the status place shows.
enum class SearchStatus : uint8_t { None, Spinner, Error, Count, ZeroOfZero };
SearchStatus search_status(const SearchState& s);

}  // namespace client::app
