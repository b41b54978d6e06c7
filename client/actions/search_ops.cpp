/*
 * Runs a search as a single-result exchange. start_search gives the sending end to the search and
 * keeps the receiver in the state; take_search_result polls it without waiting. A held receiver
 * means a search is running, which is why search_status tests it before the error and the matches.
 */
#include "client/actions/search_ops.h"

namespace client::app {

void start_search(PdfViewerApp& app) {
  auto& s = app.document.search;
  const auto& bytes = app.pdf_bytes();
  if (!bytes) return;
  auto [tx, rx] = shared::channel<pdf::SearchResult>();
  s.rx = std::move(rx);  // the previous receiver goes: its search stops and its result is lost
  s.error.reset();
  if (auto& run = app.services().search) {
    run(bytes, s.query, std::move(tx));
  } else {
    pdf::spawn_search(bytes, s.query, std::move(tx));
  }
}

bool take_search_result(PdfViewerApp& app) {
  auto& s = app.document.search;
  if (!s.rx) return false;
  // Starts as a failure, so a queue that disconnects without a value falls into the error branch
  // below.
  pdf::SearchResult r = shared::fail(std::string("the search ended without a result"));
  switch (s.rx->try_recv(r)) {
    case shared::RecvStatus::Empty: return false;
    case shared::RecvStatus::Value:
    case shared::RecvStatus::Disconnected: break;
  }
  s.rx.reset();
  if (!r) {
    s.error = r.error();
  } else {
    s.matches = std::move(*r);
    // The old index belonged to the replaced list. After a failure both the old matches and their
    // index stay.
    s.current = 0;
    if (!s.matches.empty()) s.scroll_to_current = true;
  }
  return true;
}

void close_search(SearchState& s) {
  s.open = false;
  s.matches.clear();
  s.query.clear();
  s.rx.reset();
}

void toggle_search(SearchState& s) {
  if (s.open) {
    close_search(s);
  } else {
    s.open = true;
  }
}

void next_match(SearchState& s) {
  if (s.matches.empty()) return;
  s.current = (s.current + 1) % s.matches.size();
  s.scroll_to_current = true;
}

void previous_match(SearchState& s) {
  if (s.matches.empty()) return;
  // With 5 hits, index 0 wraps to 4 and 3 goes to 2; an index of 9, past the end, lands on 4
  // instead of 8.
  s.current = s.current == 0 || s.current > s.matches.size() ? s.matches.size() - 1 : s.current - 1;
  s.scroll_to_current = true;
}

SearchStatus search_status(const SearchState& s) {
  if (s.rx) return SearchStatus::Spinner;
  if (s.error) return SearchStatus::Error;
  if (!s.matches.empty()) return SearchStatus::Count;
  if (!s.query.empty()) return SearchStatus::ZeroOfZero;
  return SearchStatus::None;
}

}  // namespace client::app
