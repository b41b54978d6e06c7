#pragma once
// A mutex over a value that goes on after a holder threw (the mutex stays marked poisoned).
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace shared {

// Set by the first recovery from a poisoned lock; never reset.
extern std::atomic<bool> POISON_REPORTED;

// Prints the one-per-process recovery line.
void report_poison_recovery();

template <class T>
class Mutex;

template <class T>
class MutexGuard {
 public:
  MutexGuard(MutexGuard&& o) noexcept : m_(std::exchange(o.m_, nullptr)), lk_(std::move(o.lk_)), unwinding_(o.unwinding_) {}
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;
  ~MutexGuard() {
    // A holder that leaves while an exception unwinds poisons the mutex.
    if (m_ && std::uncaught_exceptions() > unwinding_) m_->poisoned_.store(true);
  }
  T& operator*() { return m_->value_; }
  T* operator->() { return &m_->value_; }

 private:
  friend class Mutex<T>;
  explicit MutexGuard(Mutex<T>* m, std::unique_lock<std::mutex> lk)
      : m_(m), lk_(std::move(lk)), unwinding_(std::uncaught_exceptions()) {}
  Mutex<T>* m_;
  std::unique_lock<std::mutex> lk_;
  int unwinding_;
};

// Result of a lock attempt: the guard, and whether a previous holder threw.
template <class T>
struct LockResult {
  MutexGuard<T> guard;
  bool poisoned;
};

template <class T>
MutexGuard<T> recover(LockResult<T> r) {
  if (r.poisoned) report_poison_recovery();
  return std::move(r.guard);
}

template <class T>
class Mutex {
 public:
  Mutex() = default;
  explicit Mutex(T v) : value_(std::move(v)) {}

  LockResult<T> lock() {
    std::unique_lock lk(mu_);
    bool p = poisoned_.load();
    return LockResult<T>{MutexGuard<T>(this, std::move(lk)), p};
  }
  // Goes on with the inner value after another holder threw; the mutex stays poisoned.
  MutexGuard<T> lock_or_recover() { return recover(lock()); }
  bool is_poisoned() const { return poisoned_.load(); }

 private:
  friend class MutexGuard<T>;
  std::mutex mu_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace shared
