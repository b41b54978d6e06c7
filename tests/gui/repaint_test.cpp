#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/gui/repaint.h"

namespace {

using namespace std::chrono_literals;

// The earliest request wins; a later one does not move the deadline or wake anyone again.
TEST(Repaint, EarliestDeadlineAndWakeOnlyWhenEarlier) {
  auto clock = std::make_shared<shared::sys::FakeClock>();
  int wakes = 0;
  platform::gui::Repaint r(clock, [&] { ++wakes; });
  EXPECT_FALSE(r.deadline());
  r.request_after(1s);
  r.request_after(2s);
  EXPECT_EQ(wakes, 1);
  r.request_after(16ms);
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(*r.deadline(), clock->steady_now() + 16ms);
  EXPECT_FALSE(r.take_due(clock->steady_now()));
  clock->advance(16ms);
  EXPECT_TRUE(r.take_due(clock->steady_now()));
  EXPECT_FALSE(r.deadline());
}

// Requests from other threads all land; the handle outlives nothing.
TEST(Repaint, FromAnyThread) {
  auto clock = std::make_shared<shared::sys::FakeClock>();
  std::atomic<int> wakes{0};
  auto r = std::make_shared<platform::gui::Repaint>(clock, [&] { ++wakes; });
  auto h = r->handle(r);
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i) ts.emplace_back([h] { for (int k = 0; k < 100; ++k) h(); });
  for (auto& t : ts) t.join();
  EXPECT_TRUE(r->deadline());
  EXPECT_GE(wakes.load(), 1);
  r.reset();
  h();  // no object: nothing happens
}

}  // namespace
