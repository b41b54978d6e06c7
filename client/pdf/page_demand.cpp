/*
 * Keeps for each page the level last handed out and compares it with the window's order to find
 * the next render. A job is marked as sent when next() takes it, and done() ends it: settled()
 * stays false in between, and next() does not look at the busy flag. What the setters change under
 * the mutex is announced after it is released, to wake a next() that is waiting.
 */
#include "client/pdf/page_demand.h"

#include <algorithm>
#include <utility>

namespace client::pdf {

namespace {

// A part is rendered ahead only when it is well under the whole page: else the page goes at once.
bool worth_a_part(const PagePart& p) { return (p.x1 - p.x0) * (p.y1 - p.y0) <= kPartShare && p.x1 > p.x0 && p.y1 > p.y0; }

}  // namespace

// Only ever grows, so marks and failures of known pages outlive a change of window.
void PageDemand::grow_locked(size_t pages) {
  if (sent_.size() < pages) {
    sent_.resize(pages, PageLevel::None);
    part_sent_.resize(pages, false);
    failed_.resize(pages, false);
  }
}

void PageDemand::set_window(const PageWindow& w) {
  {
    std::lock_guard lk(mu_);
    if (window_ && *window_ == w) return;
    window_ = w;
    order_ = w.order();
    grow_locked(w.page_count);
  }
  cv_.notify_all();
}

void PageDemand::seed_window(const PageWindow& w) {
  {
    std::lock_guard lk(mu_);
    if (window_) return;
    window_ = w;
    order_ = w.order();
    grow_locked(w.page_count);
  }
  cv_.notify_all();
}

bool PageDemand::has_window() const {
  std::lock_guard lk(mu_);
  return window_.has_value();
}

void PageDemand::lower(size_t page, PageLevel held) {
  {
    std::lock_guard lk(mu_);
    if (page >= sent_.size()) return;
    // Without this, a page held below full resolution again would skip its part on screen and wait
    // for the whole image.
    if (held < PageLevel::Full) part_sent_[page] = false;
    if (sent_[page] <= held) return;
    sent_[page] = held;
  }
  cv_.notify_all();
}

std::vector<size_t> PageDemand::take_failures() {
  std::lock_guard lk(mu_);
  return std::exchange(failures_, {});
}

std::optional<PageDemand::Job> PageDemand::pick_locked() const {
  if (!window_) return std::nullopt;
  // The parts on screen of the pages in view come before any whole page.
  for (size_t page = window_->view_first; page < window_->view_last && page < sent_.size(); ++page) {
    if (failed_[page] || part_sent_[page] || sent_[page] >= PageLevel::Full) continue;
    if (const auto part = window_->part_in_view(page); part && worth_a_part(*part))
      return Job{page, PageLevel::Full, window_->scale_cap, part};
  }
  for (const auto& [page, level] : order_) {
    if (page >= sent_.size() || failed_[page]) continue;
    // A page sent as Reduced comes up again once the window wants it Full.
    if (sent_[page] < level) return Job{page, level, window_->scale_cap};
  }
  return std::nullopt;
}

bool PageDemand::settled() const {
  std::lock_guard lk(mu_);
  if (busy_ || !window_) return false;
  return !pick_locked();
}

void PageDemand::close() {
  {
    std::lock_guard lk(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

std::optional<PageDemand::Job> PageDemand::next(std::chrono::milliseconds wait) {
  std::unique_lock lk(mu_);
  std::optional<Job> job;
  cv_.wait_for(lk, wait, [&] {
    if (closed_) return true;
    job = pick_locked();
    return job.has_value();
  });
  if (closed_ || !job) return std::nullopt;
  // Marked before rendering, so a lower() that arrives meanwhile takes the mark back and the page
  // is picked again.
  if (job->part) part_sent_[job->page] = true;
  else sent_[job->page] = job->level;
  busy_ = true;
  return job;
}

void PageDemand::done(const Job& job, bool ok) {
  std::lock_guard lk(mu_);
  busy_ = false;
  // A failed part keeps its mark and is not retried; only a failed whole page counts as a failure.
  if (ok || job.page >= sent_.size() || job.part) return;  // the whole page is still to come
  sent_[job.page] = PageLevel::None;
  if (!failed_[job.page]) {
    failed_[job.page] = true;
    failures_.push_back(job.page);
  }
}

}  // namespace client::pdf
