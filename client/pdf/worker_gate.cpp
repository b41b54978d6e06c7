/*
 * Keeps one mutex-guarded count of live tickets; a stopper raises a flag for the workers to poll
 * and sleeps until the count is zero or its limit passes.
 */
#include "client/pdf/worker_gate.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace client::pdf {
namespace {

struct Gate {
  std::mutex m;
  std::condition_variable cv;
  int live = 0;
  int stoppers = 0;
  std::atomic<bool> stopping{false};
};

// Never destroyed: workers may outlive every other static.
Gate& gate() {
  static Gate* g = new Gate;
  return *g;
}

}  // namespace

WorkerTicket::WorkerTicket() {
  Gate& g = gate();
  std::lock_guard lk(g.m);
  ++g.live;
}

WorkerTicket::~WorkerTicket() {
  Gate& g = gate();
  std::lock_guard lk(g.m);
  --g.live;
  g.cv.notify_all();
}

bool workers_stopping() { return gate().stopping.load(std::memory_order_relaxed); }

bool stop_workers(std::chrono::milliseconds limit) {
  Gate& g = gate();
  std::unique_lock lk(g.m);
  ++g.stoppers;
  g.stopping.store(true, std::memory_order_relaxed);
  const bool done = g.cv.wait_for(lk, limit, [&] { return g.live == 0; });
  // With overlapping stoppers the flag falls with the last one, so one that times out early does
  // not cancel the others' request.
  if (--g.stoppers == 0) g.stopping.store(false, std::memory_order_relaxed);
  return done;
}

}  // namespace client::pdf
