/*
 * Sorts comment records, works out a panel width and renders a millisecond timestamp as short UTC
 * text. The public sort overloads forward to three templates that accept either records or
 * pointers to them, with ref giving the comparators one way to read both. comment_time_text gets
 * its date from civil_from_days, so no locale or time zone data takes part. Nothing is shared
 * between calls.
 */
#include "client/comments/panel_rules.h"

#include <algorithm>
#include <cmath>

namespace client::app {
using shared::model::CommentData;

namespace {

// a before b for coordinates, with every NaN in one place after all numbers.
bool coord_less(float a, float b) {
  // A plain < is false both ways against NaN, which would make NaN tie with every number and break
  // the strict weak ordering std::stable_sort requires.
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return !na && nb;
  return a < b;
}
bool coord_equal(float a, float b) { return !coord_less(a, b) && !coord_less(b, a); }

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // Counts from 0000-03-01, so a leap day falls at the end of its year. For z = 0: 719468 gives
  // era 4, doe 135080, yoe 369, doy 306, mp 10, which is 1 January, and the last step lifts 1969
  // to 1970.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

}  // namespace

namespace {

uint64_t stamp(const CommentData& c) { return c.timestamp.value_or(0); }
const CommentData& ref(const CommentData& c) { return c; }
const CommentData& ref(const CommentData* c) { return *c; }

template <class T>
void newest_first(std::vector<T>& v) {
  std::stable_sort(v.begin(), v.end(), [](const T& a, const T& b) { return stamp(ref(a)) > stamp(ref(b)); });
}
template <class T>
void oldest_first(std::vector<T>& v) {
  std::stable_sort(v.begin(), v.end(), [](const T& a, const T& b) { return stamp(ref(a)) < stamp(ref(b)); });
}
template <class T>
void by_position(std::vector<T>& v) {
  std::stable_sort(v.begin(), v.end(), [](const T& x, const T& y) {
    const CommentData &a = ref(x), &b = ref(y);
    if (a.page_index != b.page_index) return a.page_index < b.page_index;
    // Not a plain !=: that is true for two NaN values, and x would then never break their tie.
    if (!coord_equal(a.pos.y, b.pos.y)) return coord_less(a.pos.y, b.pos.y);
    return coord_less(a.pos.x, b.pos.x);
  });
}

}  // namespace

void sort_newest_first(std::vector<CommentData>& comments) { newest_first(comments); }
void sort_oldest_first(std::vector<CommentData>& comments) { oldest_first(comments); }
void sort_by_position(std::vector<CommentData>& comments) { by_position(comments); }
void sort_newest_first(std::vector<const CommentData*>& comments) { newest_first(comments); }
void sort_oldest_first(std::vector<const CommentData*>& comments) { oldest_first(comments); }
void sort_by_position(std::vector<const CommentData*>& comments) { by_position(comments); }

float comments_panel_width(float window_width) {
  // A window 1000 wide gives 200; at 200 or less the panel has no width.
  const float w = 0.25f * window_width - 50.0f;
  return w > 0.0f ? w : 0.0f;  // NaN fails the test
}

std::optional<std::string> comment_time_text(std::optional<uint64_t> timestamp_ms) {
  if (!timestamp_ms || *timestamp_ms >= (uint64_t{1} << 63)) return std::nullopt;
  const uint64_t secs = *timestamp_ms / 1000;
  const auto days = static_cast<int64_t>(secs / 86400);
  const auto in_day = static_cast<unsigned>(secs % 86400);
  int64_t year;
  unsigned month, day;
  civil_from_days(days, year, month, day);
  // Stamps just under 2^63 ms pass the first check but lie millions of years beyond this limit.
  if (year > 262143) return std::nullopt;
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Example: 90061000 ms is 90061 s, so day 1 and 3661 s into it, which reads "01:01 Jan 02".
  const unsigned h = in_day / 3600, mi = in_day / 60 % 60;
  std::string out;
  out.reserve(12);
  out.push_back(static_cast<char>('0' + h / 10));
  out.push_back(static_cast<char>('0' + h % 10));
  out.push_back(':');
  out.push_back(static_cast<char>('0' + mi / 10));
  out.push_back(static_cast<char>('0' + mi % 10));
  out.push_back(' ');
  out += kMonths[month - 1];
  out.push_back(' ');
  out.push_back(static_cast<char>('0' + day / 10));
  out.push_back(static_cast<char>('0' + day % 10));
  return out;
}

}  // namespace client::app
