/*
 * Tests the panel's rules that need no app object: the three sort orders, the panel width, the
 * time text and whose comment it is. The sorts work in place on a vector, so the tests compare the
 * ids in their final order. Missing timestamps and NaN coordinates get a fixed place instead of
 * being left to chance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "client/comments/panel_rules.h"

namespace {

using shared::model::CommentData;

CommentData at(std::string id, std::optional<uint64_t> ts, uint16_t page = 0, float x = 0, float y = 0) {
  CommentData c;
  c.id = std::move(id);
  c.timestamp = ts;
  c.page_index = page;
  c.pos = {x, y};
  return c;
}

std::string ids(const std::vector<CommentData>& v) {
  std::string s;
  for (const auto& c : v) s += c.id + " ";
  return s;
}

TEST(CommentSort, Orders) {
  const std::vector<CommentData> base = {at("a", 20, 1, 0.5f, 0.5f), at("b", std::nullopt, 0, 0.9f, 0.1f),
                                         at("c", 30, 1, 0.2f, 0.5f), at("d", 20, 0, 0.1f, 0.1f),
                                         at("e", 0, 1, 0.3f, 0.2f)};
  // By position the order is page, then y, then x. On page 0, d and b share y 0.1 and x decides;
  // on page 1, e has the smaller y, then c comes before a by x.
  const struct {
    void (*sort)(std::vector<CommentData>&);
    const char* order;
  } cases[] = {
      {client::app::sort_newest_first, "c a d b e "},  // ties keep the map's order; absent counts as 0
      {client::app::sort_oldest_first, "b e a d c "},
      {client::app::sort_by_position, "d b e c a "},
  };
  for (const auto& c : cases) {
    // Each sort gets a fresh copy, since ties depend on the order it starts from.
    auto v = base;
    c.sort(v);
    EXPECT_EQ(ids(v), c.order);
  }
}

TEST(CommentSort, NotANumberHasOnePlace) {
  // NaN compares false with every number, so a plain less-than would break the consistent ordering
  // that sorting needs. It has to rank after all numbers, for y and x separately: m comes before
  // x, and both before n1, whose y is NaN.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<CommentData> v = {at("n1", 0, 0, 0.5f, nan), at("m", 0, 0, 0.1f, 0.9f), at("n2", 0, 0, nan, nan),
                                at("x", 0, 0, nan, 0.9f), at("p", 1, 1, 0.0f, 0.0f), at("q", 0, 0, 0.0f, 0.2f)};
  client::app::sort_by_position(v);
  EXPECT_EQ(ids(v), "q m x n1 n2 p ");

  // Many peers' coordinates with NaN mixed in: the order is still a consistent one.
  std::mt19937 rng(3);
  std::vector<CommentData> many;
  for (int i = 0; i < 2000; ++i) {
    // About one coordinate in five is NaN and the others take just seven values, which makes many
    // ties.
    auto coord = [&] { return rng() % 5 == 0 ? nan : static_cast<float>(rng() % 7) / 7.0f; };
    many.push_back(at(std::to_string(i), 0, static_cast<uint16_t>(rng() % 3), coord(), coord()));
  }
  client::app::sort_by_position(many);
  auto key = [](const CommentData& c) {
    // The numbers above reach 6/7 at most, so 2 puts NaN after them all.
    auto k = [](float f) { return std::isnan(f) ? 2.0f : f; };
    return std::tuple(c.page_index, k(c.pos.y), k(c.pos.x));
  };
  for (size_t i = 1; i < many.size(); ++i) {
    ASSERT_LE(key(many[i - 1]), key(many[i])) << i;
    // Ids are the insertion index, so rising ids among equal keys show that the sort is stable.
    if (key(many[i - 1]) == key(many[i])) ASSERT_LT(std::stoi(many[i - 1].id), std::stoi(many[i].id));
  }
}

TEST(CommentPanel, Width) {
  EXPECT_FLOAT_EQ(client::app::comments_panel_width(800), 150);
  EXPECT_EQ(client::app::comments_panel_width(200), 0);
  // A window narrower than 200 gives 0, not a negative width, and so does NaN.
  EXPECT_EQ(client::app::comments_panel_width(100), 0);
  EXPECT_EQ(client::app::comments_panel_width(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(CommentPanel, TimeInUtcWhateverTheZone) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv; afterwards old is only tested
  // for null.
  const std::string saved = old ? old : "";
  // This zone is nine hours ahead of UTC, so local formatting would show 08:30 Nov 15 in the first
  // case.
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  // Seconds are cut off, not rounded: 59.999 seconds past 23:30 still reads 23:30. Zero is a real
  // time, unlike an absent one, and values past the last supported year give no text.
  const struct {
    std::optional<uint64_t> ms;
    const char* text;  // empty: no time
  } cases[] = {
      {1700004600000ULL, "23:30 Nov 14"},  // 2023-11-14 23:30:00 UTC
      {1700004659999ULL, "23:30 Nov 14"},
      {0, "00:00 Jan 01"},
      {951782400000ULL, "00:00 Feb 29"},  // 2000-02-29
      {std::nullopt, ""},
      {uint64_t{1} << 63, ""},
      {UINT64_MAX, ""},
      {8210298412799999ULL, "23:59 Dec 31"},  // the last millisecond of year 262143
      {8210298412800000ULL, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(client::app::comment_time_text(c.ms).value_or(""), c.text) << c.ms.value_or(0);
  // An unset TZ differs from an empty one, so it is removed again instead of being set to "".
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// Case and a trailing space both count, so neither "ana" nor "Ana " owns a comment by "Ana".
TEST(CommentPanel, MineIsByteEqualAuthor) {
  CommentData c;
  c.author = "Ana";
  EXPECT_TRUE(client::app::comment_is_mine(c, "Ana"));
  EXPECT_FALSE(client::app::comment_is_mine(c, "ana"));
  EXPECT_FALSE(client::app::comment_is_mine(c, "Ana "));
}

}  // namespace
