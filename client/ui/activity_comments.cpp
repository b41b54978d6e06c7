// The activity page's comments column: the room notice, one card per room or score with its
// comments (author, page, time, the jump button, the preview or the whole text), the empty state
// and "Load More Comments"; and the comments' time stamps.
#include <imgui.h>

#include <array>
#include <cstdio>

#include "client/bidi/shaping.h"
#include "client/history/text_rules.h"
#include "client/theme/controls.h"
#include "client/theme/icons.h"
#include "client/theme/style.h"
#include "client/ui/activity_page.h"
#include "client/ui/comments/markdown_view.h"

namespace client::ui::activity {

namespace th = client::theme;
using client::activity::ActivityFeedManager;
using client::activity::FeedCommentItem;
using client::activity::RoomFeedGroup;
using platform::gui::Family;

namespace {

using A = ActivityAction;

// Counts code points by skipping UTF-8 continuation bytes, those of the form 10xxxxxx. A two-byte
// "é" counts as 1, where size() would say 2. The result feeds the width estimates below.
size_t chars(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// An empty SelectRoom clears the filter.
void filter_notice(const std::string& name, Slot& slot) {
  th::control_row(24, [&] {
    th::label("Showing " + client::bidi::shaped_text(name), 12, th::MUTED, Family::Proportional, false);
    th::add_space(8);
    if (th::add(th::link_button("Show all rooms##activity_show_all")).clicked) slot = A{A::SelectRoom{}};
  });
}

void centred_label(std::string_view text, float size, th::Color color) {
  const float w = th::text_size(Family::Proportional, size, text).x;
  // Half of the leftover width goes to the left: a text 100 wide in 400 starts at 150. A text
  // wider than the space starts at the left edge, not before it.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (th::available_width() - w) * 0.5f));
  th::label(text, size, color, Family::Proportional, false);
}

void empty_state() {
  th::card("activity_empty", [&] {
    th::add_space(16);
    // 72 is the rosette's diameter, twice the radius of 36 drawn below.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (th::available_width() - 72) * 0.5f));
    th::Response r = th::allocate(ImVec2(72, 72), th::Sense::Hover);
    th::Painter p = th::painter();
    th::rosette(p, r.rect.center(), 36, 1.0f);
    th::add_space(12);
    centred_label("Nothing here yet", 16, th::CREAM);
    th::add_space(4);
    centred_label("Comments you make in shared rooms and local scores will collect here.", 13, th::MUTED);
    th::add_space(16);
  });
}

void jump_button(const FeedCommentItem& item, Slot& slot) {
  const th::Response r =
      th::allocate(ImVec2(24, 24), th::Sense::Click, {}, th::IdSource("activity_jump", item.id).id);
  th::Painter p = th::painter();
  p.rect_filled(r.rect, 7, r.hovered ? th::WELL_HOVER : th::WELL);
  p.rect_stroke(r.rect, 7, th::Stroke{1, r.hovered ? th::BRASS : th::WELL_EDGE});
  th::icon_jump(p, r.rect.expand(-5), r.hovered ? th::BRASS_LIGHT : th::BRASS);
  if (r.hovered) ImGui::SetTooltip("%s", "Open this comment in the score");
  // Carries the source, position and page, which is what is needed to find the comment again in
  // its score.
  if (r.clicked) slot = A{A::OpenComment{item.source, item.pos, item.page_index}};
}

// One comment: a row with author, page, time and jump button, then the text. The position within
// the group only selects the fret inlay; the expanded flag comes from the view, so a toggle is
// reported through the slot and not stored here.
void comment(unsigned position, const FeedCommentItem& item, bool expanded, Slot& slot) {
  const auto [preview, shortened] = ActivityFeedManager::preview_text(item.text, 140);
  const std::string time = timestamp(item.timestamp);
  th::control_row(26, [&] {
    th::Response mark = th::allocate(ImVec2(10, 22), th::Sense::Hover);
    th::Painter p = th::painter();
    th::fret_inlay(p, mark.rect.center(), position);
    th::add_space(8);
    // A blank author leaves out both the name and its gap.
    if (!history::trim_white_space(item.author).empty()) {
      th::label(client::bidi::shaped_text(item.author), 13, th::IVORY, Family::Proportional, false);
      th::add_space(4);
    }
    // Page indexes start at 0, so index 0 reads "Page 1".
    th::label("Page " + std::to_string(unsigned(item.page_index) + 1), 11, th::MUTED, Family::Proportional, false);
    // Reserves room at the right for what follows: about 7 per character of the time, then 8 for
    // the gap and 24 for the jump button. "14:05 Mar 09" has 12 characters, so 84 + 32 = 116. A
    // change to the button or gap must be made here too.
    th::push_right(7.0f * float(chars(time)) + 32);
    th::label(time, 11, th::MUTED, Family::Proportional, false);
    th::add_space(8);
    jump_button(item, slot);
  });
  th::add_space(4);
  // Only the expanded form goes through the markdown renderer; the collapsed one shows the preview
  // as plain text. "Show more" appears only if the preview was really shortened.
  if (expanded) {
    markdown::render(item.text);
    th::Button less = th::link_button("Show less##activity_less_" + item.id);
    less.text_color = th::MUTED;
    if (th::add(less).clicked) slot = A{A::ToggleExpanded{item.id}};
  } else {
    th::label(client::bidi::shaped_text(preview), 13, th::IVORY);
    if (shortened && th::add(th::link_button("Show more##activity_more_" + item.id)).clicked)
      slot = A{A::ToggleExpanded{item.id}};
  }
}

void room_group(const RoomFeedGroup& g, const std::set<std::string>& expanded, Slot& slot) {
  th::card(th::IdSource("group", g.key), [&] {
    const std::string count = g.items.size() == 1 ? "1 comment" : std::to_string(g.items.size()) + " comments";
    th::control_row(26, [&] {
      th::Response icon = th::allocate(ImVec2(26, 26), th::Sense::Hover);
      th::Painter p = th::painter();
      (g.is_local ? th::icon_page : th::icon_room)(p, icon.rect, th::BRASS);
      th::add_space(8);
      th::label(client::bidi::shaped_text(g.label), 16, th::CREAM, Family::Proportional, false);
      // An estimate of the badge's width: "3 comments" has 10 characters, giving 8 * 10 + 20 =
      // 100.
      th::push_right(8.0f * float(chars(count)) + 20);
      th::count_badge(count);
    });
    th::add_space(4);
    th::string_divider();
    for (unsigned k = 0; k < g.items.size(); ++k) {
      // The rule goes between comments, so none is drawn above the first.
      if (k > 0) {
        th::add_space(8);
        th::Response r = th::allocate(ImVec2(th::available_width(), 1), th::Sense::Hover);
        th::painter().rect_filled(r.rect, 0, th::from_premultiplied(90, 73, 18, 40));
        th::add_space(8);
      }
      comment(k, g.items[k], expanded.contains(g.items[k].id), slot);
    }
  });
}

}  // namespace

// Formats the time as hour, minute, month and day, with no time zone applied: 0 gives "00:00 Jan
// 01". The year is worked out but not shown.
std::string timestamp(int64_t unix_ms) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Division that rounds down, where C++ rounds toward zero. Times before 1970 need it: -1 ms
  // becomes second -1 and day -1, which leaves 86399 seconds in the day and prints "23:59 Dec 31".
  const auto floor_div = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  const int64_t secs = floor_div(unix_ms, 1000);
  const int64_t days = floor_div(secs, 86400);
  const int64_t in_day = secs - days * 86400;
  // Civil date of a day count (proleptic Gregorian), after H. Hinnant.
  const int64_t z = days + 719468;
  // The calendar repeats every 146097 days, or 400 years. Day 0 has z = 719468, which is era 4 and
  // day 135080 within it.
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March, which puts the leap day at the end of the year. For day 0, doy
  // is 306 and mp is 10, so the day is 1 and the month 10 - 9 = January.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so 1 is added: 369 + 1600 + 1 =
  // 1970.
  const int64_t year = yoe + era * 400 + (month <= 2);
  // Outside this range the result is an empty string, which the comment row shows as no time.
  if (year < -262143 || year > 262142) return {};
  char out[32];
  std::snprintf(out, sizeof out, "%02d:%02d %s %02d", int(in_day / 3600), int(in_day % 3600 / 60), kMonths[month - 1],
                int(day));
  return out;
}

namespace detail {

void comments_column(unsigned index, const ActivityView& v, Slot& slot) {
  if (v.selected_room) {
    // Stands in when the selected room has no group in the feed, and so no label to show.
    std::string name = "Room " + *v.selected_room;
    for (const auto& g : v.groups)
      if (history::ascii_iequal(g.key, *v.selected_room)) {
        name = g.label;
        break;
      }
    th::entrance(index, [&] { filter_notice(name, slot); });
    th::add_space(12);
  }
  // The filter notice above is already drawn, so a filter that leaves nothing can still be
  // cleared.
  if (v.groups.empty()) {
    th::entrance(index, [&] { empty_state(); });
    return;
  }
  for (const auto& g : v.groups) {
    // Each group takes the next entrance index; the first one shares its index with the notice.
    th::entrance(index++, [&] { room_group(g, v.expanded, slot); });
    th::add_space(12);
  }
  if (v.has_more) {
    th::add_space(8);
    th::Button more = th::skinned("Load More Comments##activity_load_more", th::SKIN_SECONDARY);
    more.min_size = ImVec2(th::available_width(), 44);
    if (th::add(more).clicked) slot = A{A::LoadMore{}};
  }
}

}  // namespace detail

}  // namespace client::ui::activity
