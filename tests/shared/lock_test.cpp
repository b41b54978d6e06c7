/*
 * Checks how locks, panics and channels behave when a thread fails or one end goes away.
 * run_guarded stops a panic at the edge of its thread and returns false, so the test can join and
 * look at what was left behind.
 */
#include <gtest/gtest.h>

#include <thread>

#include "shared/channel.h"
#include "shared/safety.h"

namespace {

TEST(LockOrRecover, PoisonedLocksReportOnceInAll) {
  shared::Mutex<int> a(1), b(2);
  for (auto* m : {&a, &b}) {
    std::thread t([m] {
      shared::run_guarded([m] {
        // The throw unwinds this guard, which poisons the lock but keeps the 10 already written.
        // Two increments then give 12 for a, and one gives 11 for b.
        auto g = m->lock_or_recover();
        *g = 10;
        throw shared::Panic("holder fails");
      });
    });
    t.join();
    EXPECT_TRUE(m->is_poisoned());
  }
  testing::internal::CaptureStderr();
  std::thread t1([&] { *a.lock_or_recover() += 1; });
  std::thread t2([&] { *b.lock_or_recover() += 1; });
  t1.join();
  t2.join();
  *a.lock_or_recover() += 1;
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Recovering from a poisoned lock; a thread panicked while holding it\n");
  EXPECT_EQ(*a.lock_or_recover(), 12);
  EXPECT_EQ(*b.lock_or_recover(), 11);
  EXPECT_TRUE(a.is_poisoned());
}

TEST(Panic, RunsTheHookThenEndsOnlyThatThread) {
  std::string seen;
  auto old = shared::set_crash_hook([&](const std::string& m) { seen = m; });
  bool finished = true;
  std::thread t([&] { finished = shared::run_guarded([] { shared::panic("cannot happen"); }); });
  t.join();
  shared::set_crash_hook(old);
  EXPECT_FALSE(finished);
  EXPECT_EQ(seen, "cannot happen");
}

TEST(Channel, DisconnectIsSeenOnBothSides) {
  auto [tx, rx] = shared::channel<int>();
  auto tx2 = tx;
  EXPECT_TRUE(tx.send(1));
  EXPECT_EQ(rx.try_recv(), 1);
  int v = 0;
  EXPECT_EQ(rx.try_recv(v), shared::RecvStatus::Empty);
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.try_recv(v), shared::RecvStatus::Empty);  // tx2 still alive
  tx2.send(5);
  { auto gone = std::move(tx2); }
  // A value sent before the last sender went away is still delivered; Disconnected comes only once
  // the queue is empty.
  EXPECT_EQ(rx.try_recv(v), shared::RecvStatus::Value);
  EXPECT_EQ(rx.try_recv(v), shared::RecvStatus::Disconnected);

  auto [tx3, rx3] = shared::channel<int>();
  { auto gone = std::move(rx3); }
  EXPECT_FALSE(tx3.send(1));
}

}  // namespace
