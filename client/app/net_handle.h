#pragma once
// The cells a room's network thread shares with the interface thread: connected flag, stop flag
// and the count of sessions begun. Copies share the same cells.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace client::sync {

// Asks the interface to draw another frame; callable from any thread.
using RepaintHandle = std::function<void()>;

class NetHandle {
 public:
  NetHandle() : cells_(std::make_shared<Cells>()) {}

  bool is_connected() const { return cells_->connected.load(std::memory_order_acquire); }
  uint64_t generation() const { return cells_->generation.load(std::memory_order_acquire); }

  // Set only by the interface side; the thread reads it before each connection attempt.
  std::atomic<bool>& stop() const { return cells_->stop; }
  std::atomic<bool>& connected_flag() const { return cells_->connected; }
  std::atomic<uint64_t>& generation_counter() const { return cells_->generation; }

  bool shares_cells_with(const NetHandle& o) const { return cells_ == o.cells_; }

 private:
  struct Cells {
    std::atomic<bool> connected{false};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> generation{0};
  };
  std::shared_ptr<Cells> cells_;
};

struct NetOptions {
  // Root certificates (PEM) for wss; empty: the bundle built into the program.
  std::string ca_pem;
  // Waits and the ping interval run this many times faster (tests).
  double time_scale = 1.0;
  // The handle to share; a fresh one when absent (a caller may set its stop flag first).
  std::optional<NetHandle> handle;
};

}  // namespace client::sync
