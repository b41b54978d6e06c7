#include <gtest/gtest.h>

#include "client/history/history_config.h"

namespace {
using namespace client::history;
TEST(HistoryConfigRead, Placeholder) { EXPECT_EQ(kHistoryKeyCount, 65u); }
}  // namespace
