#pragma once
// What the document's stream is to render, shared by the interface thread (which sets the window
// and tells what it no longer holds) and the stream (which takes the next page the window lacks).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "client/pdf/page_window.h"

namespace client::pdf {

class PageDemand {
 public:
  struct Job {
    size_t page = 0;
    PageLevel level = PageLevel::None;
    float scale_cap = 0;  // the window's
    // Set: only this part of the page, at full resolution, ahead of the whole page (its part on
    // screen, when that is well under the whole).
    std::optional<PagePart> part;
  };

  // Interface thread. The window to keep; wakes the stream.
  void set_window(const PageWindow& w);
  // The window the stream starts with when none was set yet.
  void seed_window(const PageWindow& w);
  bool has_window() const;
  // The consumer holds no more than `held` of this stream's image of `page` (it freed or dropped
  // one): the page is rendered again when the window wants more, its part on screen first.
  void lower(size_t page, PageLevel held);
  // Pages that could not be rendered since the last call, in the order they failed.
  std::vector<size_t> take_failures();
  // Nothing the window wants is left to render, and no render is under way.
  bool settled() const;
  // Wakes the stream for good: `next` answers nothing from now on.
  void close();

  // Stream thread. The first page of the window's order whose image the consumer lacks, marked as
  // sent at its level; waits up to `wait` for one.
  std::optional<Job> next(std::chrono::milliseconds wait);
  // The job ended; a page that failed is not asked for again and is reported.
  void done(const Job& job, bool ok);

 private:
  std::optional<Job> pick_locked() const;
  void grow_locked(size_t pages);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::optional<PageWindow> window_;
  std::vector<std::pair<size_t, PageLevel>> order_;
  std::vector<PageLevel> sent_;
  std::vector<bool> part_sent_;  // the part on screen went ahead of the page's full image
  std::vector<bool> failed_;
  std::vector<size_t> failures_;
  bool busy_ = false;
  bool closed_ = false;
};

}  // namespace client::pdf
