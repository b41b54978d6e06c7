#include "client/history/background_storage.h"

#include "shared/panic.h"

namespace client::history {

BackgroundStorage::BackgroundStorage(std::shared_ptr<HistoryStorage> inner)
    : inner_(std::move(inner)), thread_([this] { run(); }) {
  // A panic on the writer thread itself cannot wait for its own write.
  panic_flush_ = shared::add_panic_flush([this] {
    if (std::this_thread::get_id() != thread_.get_id()) flush_for(kPanicFlushLimit);
  });
}

BackgroundStorage::~BackgroundStorage() {
  shared::remove_panic_flush(panic_flush_);
  {
    std::lock_guard lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void BackgroundStorage::run() {
  std::string path;
  std::string text;
  std::unique_lock lk(mu_);
  for (;;) {
    cv_.wait(lk, [&] { return queued_ || stop_; });
    if (!queued_) return;  // stopping with nothing left
    // Swapping keeps both buffers' capacity for the next saves.
    std::swap(path, queued_path_);
    std::swap(text, queued_text_);
    queued_ = false;
    writing_ = true;
    lk.unlock();
    try {
      inner_->write(path, text);
    } catch (...) {
      // A failed save is ignored like any other write error.
    }
    lk.lock();
    writing_ = false;
    cv_.notify_all();
  }
}

bool BackgroundStorage::write(const std::string& path, std::string_view text) {
  std::unique_lock lk(mu_);
  // A text for another file waits until the queued one has been taken.
  cv_.wait(lk, [&] { return !queued_ || queued_path_ == path; });
  queued_path_ = path;
  queued_text_.assign(text);
  queued_ = true;
  lk.unlock();
  cv_.notify_all();
  return true;
}

void BackgroundStorage::flush() {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return !queued_ && !writing_; });
}

bool BackgroundStorage::flush_for(std::chrono::milliseconds limit) {
  std::unique_lock lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return !queued_ && !writing_; });
}

FileRead BackgroundStorage::read(const std::string& path) {
  flush();
  return inner_->read(path);
}

SetAside BackgroundStorage::set_aside(const std::string& path, const std::string& suffix) {
  flush();
  return inner_->set_aside(path, suffix);
}

void BackgroundStorage::create_folders(const std::string& folder) { inner_->create_folders(folder); }

}  // namespace client::history
