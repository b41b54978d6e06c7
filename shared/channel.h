#pragma once
// Multi-producer queue: non-blocking try_recv; the receiver sees when every sender is gone,
// a sender sees when the receiver is gone.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace shared {

enum class RecvStatus { Value, Empty, Disconnected };

template <class T>
struct ChannelState {
  std::mutex mu;
  std::deque<T> items;
  int senders = 0;
  bool receiver_alive = true;
  // Called under the lock after each send and when the last sender goes; must not block.
  std::function<void()> waker;
};

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<ChannelState<T>> s) : s_(std::move(s)) { add(); }
  Sender(const Sender& o) : s_(o.s_) { add(); }
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(Sender o) {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Sender() { drop(); }

  // False when the receiver is gone (the value is dropped).
  bool send(T v) const {
    if (!s_) return false;
    std::lock_guard lk(s_->mu);
    if (!s_->receiver_alive) return false;
    s_->items.push_back(std::move(v));
    if (s_->waker) s_->waker();
    return true;
  }
  bool connected() const {
    if (!s_) return false;
    std::lock_guard lk(s_->mu);
    return s_->receiver_alive;
  }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  void add() {
    if (!s_) return;
    std::lock_guard lk(s_->mu);
    ++s_->senders;
  }
  void drop() {
    if (!s_) return;
    // The state may die with this share: release the lock before it does.
    auto s = std::move(s_);
    std::lock_guard lk(s->mu);
    if (--s->senders == 0 && s->waker) s->waker();
  }
  std::shared_ptr<ChannelState<T>> s_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<ChannelState<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    close();
    s_ = std::move(o.s_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Takes the next value without waiting.
  RecvStatus try_recv(T& out) {
    if (!s_) return RecvStatus::Disconnected;
    std::lock_guard lk(s_->mu);
    if (!s_->items.empty()) {
      out = std::move(s_->items.front());
      s_->items.pop_front();
      return RecvStatus::Value;
    }
    return s_->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Empty;
  }
  std::optional<T> try_recv() {
    T v;
    if (try_recv(v) == RecvStatus::Value) return v;
    return std::nullopt;
  }
  explicit operator bool() const { return s_ != nullptr; }

  // Lets a waiting consumer sleep until a send or the last sender's drop (no polling). The
  // waker runs under the queue's lock on the sending thread; it is dropped with the receiver.
  void set_waker(std::function<void()> w) {
    if (!s_) return;
    std::lock_guard lk(s_->mu);
    s_->waker = std::move(w);
  }

 private:
  void close() {
    if (!s_) return;
    std::lock_guard lk(s_->mu);
    s_->receiver_alive = false;
    s_->items.clear();
    s_->waker = nullptr;
  }
  std::shared_ptr<ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto s = std::make_shared<ChannelState<T>>();
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace shared
