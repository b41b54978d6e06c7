#pragma once
// The comments panel's rules that need no window: card order, panel width, the card's time text
// and whose comment a card shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/records.h"

namespace client::app {

// The card orders, all stable (ties keep their order). Newest: timestamp descending, absent as 0
// (last). Oldest: ascending (absent first). Position: page, then y, then x ascending; a
// coordinate that is not a number sorts after every number and ties with another one.
void sort_newest_first(std::vector<shared::model::CommentData>& comments);
void sort_oldest_first(std::vector<shared::model::CommentData>& comments);
void sort_by_position(std::vector<shared::model::CommentData>& comments);
// The same orders over records held elsewhere.
void sort_newest_first(std::vector<const shared::model::CommentData*>& comments);
void sort_oldest_first(std::vector<const shared::model::CommentData*>& comments);
void sort_by_position(std::vector<const shared::model::CommentData*>& comments);

// max(0.25 × window width − 50, 0); a window width that is not a number gives 0.
float comments_panel_width(float window_width);

// "%H:%M %b %d" in UTC with English month names, whatever the locale or time zone; none when
// absent, at 2^63 ms or beyond, or past the year 262143.
std::optional<std::string> comment_time_text(std::optional<uint64_t> timestamp_ms);

// The author equals the user state's user name, byte for byte.
inline bool comment_is_mine(const shared::model::CommentData& c, std::string_view user_name) {
  return c.author == user_name;
}

}  // namespace client::app
