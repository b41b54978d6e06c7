#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "shared/panic.h"

namespace {

// Registered flushes run before the crash hook, in order; one that throws is passed over; a
// removed one never runs again.
TEST(PanicFlush, RunsBeforeTheCrashHook) {
  std::vector<std::string> order;
  auto old = shared::set_crash_hook([&](const shared::PanicInfo& p) { order.push_back("hook: " + p.message); });
  const auto a = shared::add_panic_flush([&] { order.push_back("flush a"); });
  const auto b = shared::add_panic_flush([&] {
    order.push_back("flush b");
    throw std::runtime_error("b failed");
  });
  const auto c = shared::add_panic_flush([&] { order.push_back("flush c"); });
  EXPECT_THROW(shared::panic("boom"), shared::Panic);
  EXPECT_EQ(order, (std::vector<std::string>{"flush a", "flush b", "flush c", "hook: boom"}));

  order.clear();
  shared::remove_panic_flush(b);
  shared::remove_panic_flush(a);
  // A panic inside a flush does not run the flushes again.
  const auto d = shared::add_panic_flush([&] {
    order.push_back("flush d");
    if (order.size() == 2) shared::panic("inside");
  });
  EXPECT_THROW(shared::panic("again"), shared::Panic);
  EXPECT_EQ(order, (std::vector<std::string>{"flush c", "flush d", "hook: inside", "hook: again"}));
  shared::remove_panic_flush(c);
  shared::remove_panic_flush(d);
  shared::set_crash_hook(old);
}

}  // namespace
