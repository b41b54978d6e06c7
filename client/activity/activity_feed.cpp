/*
 * Builds the comment feed as plain lists passed from one static operation to the next, with no
 * state kept between calls. Local annotation files and cached rooms are first flattened into the
 * same item type, each item carrying its source. Filtering then narrows the list, removes copies
 * of the same comment and sorts it; paging, grouping and the shared-room rows work on such lists.
 * Text is lower-cased before searches and author comparisons, while room codes are mostly compared
 * without regard to ASCII case.
 */
#include "client/activity/activity_feed.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "client/bidi/case_map.h"
#include "client/bidi/utf8.h"
#include "client/history/text_rules.h"
#include "client/sidecar/sidecar_file.h"

namespace client::activity {

using history::ascii_iequal;
using history::ItemType;
using history::trim_white_space;

namespace {

bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const size_t at = i;
    // The decoder reports malformed bytes as the replacement character, so a replacement character
    // really present in the text is told apart by its own three bytes.
    if (bidi::next_code_point(s, i) == bidi::kReplacement && s.substr(at, 3) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

std::string file_name_of(const std::string& id) {
  const std::string last = std::filesystem::path(id).filename().string();
  // "/scores/a.pdf" gives "a.pdf"; a path ending in a slash has an empty last component and is
  // shown whole.
  if (!last.empty() && valid_utf8(last)) return last;
  return id;
}

int64_t fallback_ms(uint64_t secs) { return int64_t(secs) * 1000; }

// The fallback, in milliseconds, dates only a comment that carries no timestamp of its own.
FeedCommentItem item_of(FeedSource source, const m::CommentData& c, int64_t fallback) {
  return FeedCommentItem{std::move(source), c.id,     c.author, c.text, c.timestamp ? int64_t(*c.timestamp) : fallback,
                         c.pos,             c.page_index};
}

std::string lowered(std::string_view s) { return bidi::full_lower(s); }

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// q must already be lower-cased, as filter_feed does; only the item's side is lowered here.
bool matches_search(const FeedCommentItem& i, std::string_view q) {
  if (contains(lowered(i.text), q) || contains(lowered(i.author), q)) return true;
  if (const auto* r = i.source.room()) return contains(lowered(r->code), q) || (r->name && contains(lowered(*r->name), q));
  const auto* l = i.source.local();
  return contains(lowered(l->path), q) || contains(lowered(l->file_name), q);
}

size_t char_count(std::string_view s) {
  size_t n = 0;
  // next_code_point moves i past a whole character, so a two-byte "é" counts once.
  for (size_t i = 0; i < s.size(); ++n) bidi::next_code_point(s, i);
  return n;
}

// The first `n` scalar values of s.
std::string_view first_chars(std::string_view s, size_t n) {
  // i only stops between characters, so the cut cannot split a multi-byte one.
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) bidi::next_code_point(s, i);
  return s.substr(0, i);
}

}  // namespace

std::string annotation_path_of(std::string_view pdf_path) {
  return sidecar::annotation_path(std::filesystem::path(std::string(pdf_path))).string();
}

void ActivityFeedManager::append_local_comments(const HistoryItem& item,
                                                const std::map<std::string, m::CommentData>& comments, FeedItems& out) {
  const FeedSource source{FeedSource::Local{item.id, file_name_of(item.id)}};
  // The map key is not used: the item takes its id from the comment itself, and that id is what
  // dedupe_by_id compares.
  for (const auto& [key, c] : comments) out.push_back(item_of(source, c, fallback_ms(item.last_accessed)));
}

FeedItems ActivityFeedManager::load_local_comments(const std::vector<HistoryItem>& recent) {
  FeedItems out;
  for (const auto& item : recent) {
    if (item.item_type != ItemType::LocalPdf) continue;
    auto read = sidecar::read_sidecar_file(annotation_path_of(item.id));
    if (!read) continue;
    append_local_comments(item, read.value().state.comments, out);
  }
  return out;
}

FeedItems ActivityFeedManager::load_room_comments(const std::vector<HistoryItem>& recent, const RoomCommentMap& rooms) {
  // The index holds views and pointers into recent, which must stay unchanged while it is used.
  // When an id occurs twice, emplace keeps the first item.
  std::unordered_map<std::string_view, const HistoryItem*> index;
  for (const auto& item : recent)
    if (item.item_type == ItemType::RemoteRoom) index.emplace(item.id, &item);
  FeedItems out;
  for (const auto& [code, comments] : rooms) {
    const auto it = index.find(code);
    const HistoryItem* item = it == index.end() ? nullptr : it->second;
    const FeedSource source{FeedSource::Room{code, item ? item->name : std::nullopt}};
    // A room without a recent item still gives its comments, but unnamed, and those without a
    // timestamp get 0 and so sort behind later dates.
    const int64_t fallback = item ? fallback_ms(item->last_accessed) : 0;
    for (const auto& c : comments) out.push_back(item_of(source, c, fallback));
  }
  return out;
}

std::string ActivityFeedManager::source_key(const FeedSource& source) {
  if (const auto* l = source.local()) return "local:" + l->path;
  // Upper-casing gives one key to spellings of a code that differ only in case; the prefix keeps
  // rooms and paths apart.
  return "room:" + bidi::full_upper(source.room()->code);
}

// The later timestamp wins, then a room over a local score, then the smaller source key. These
// tie-breaks keep the choice between copies from different sources independent of their input
// order; on a full tie the kept one stays.
bool ActivityFeedManager::outranks(const FeedCommentItem& candidate, const FeedCommentItem& kept) {
  if (candidate.timestamp != kept.timestamp) return candidate.timestamp > kept.timestamp;
  const bool cand_room = candidate.source.room(), kept_room = kept.source.room();
  if (cand_room != kept_room) return cand_room;
  return source_key(candidate.source) < source_key(kept.source);
}

FeedItems ActivityFeedManager::dedupe_by_id(FeedItems items) {
  FeedItems out;
  out.reserve(items.size());
  std::unordered_map<std::string, size_t> at;
  for (auto& i : items) {
    // The map holds positions in out, which stay valid because out only grows. A better copy
    // replaces the kept one in place, so the survivor has the slot where its id first appeared.
    auto [it, fresh] = at.try_emplace(i.id, out.size());
    if (fresh)
      out.push_back(std::move(i));
    else if (outranks(i, out[it->second]))
      out[it->second] = std::move(i);
  }
  return out;
}

FeedItems ActivityFeedManager::filter_feed(const FeedItems& items, std::string_view search,
                                           const std::optional<std::string>& person,
                                           const std::optional<std::vector<std::string>>& shared_rooms,
                                           std::string_view user_name, bool include_own) {
  const std::string q = lowered(trim_white_space(search));
  const std::optional<std::string> who = person ? std::optional(lowered(trim_white_space(*person))) : std::nullopt;
  const std::string me = lowered(trim_white_space(user_name));
  // With a blank user name nothing counts as own; otherwise comments with a blank author would be
  // dropped.
  const bool drop_own = !include_own && !me.empty();
  FeedItems kept;
  for (const auto& i : items) {
    if (drop_own || who) {
      const std::string author = lowered(trim_white_space(i.author));
      if (drop_own && author == me) continue;
      if (who) {
        const auto* r = i.source.room();
        // A person narrows the feed to rooms: in a shared room everyone's comments stay, in other
        // rooms only that person's. Own comments have already been dropped above when they are not
        // wanted.
        if (!r) continue;
        bool shared = false;
        if (shared_rooms)
          for (const auto& code : *shared_rooms)
            if (ascii_iequal(r->code, code)) {
              shared = true;
              break;
            }
        if (!shared && author != *who) continue;
      }
    }
    if (!q.empty() && !matches_search(i, q)) continue;
    kept.push_back(i);
  }
  // Copies are removed only after filtering, so a copy that fails the filter cannot displace one
  // that passes. If the person's comment is in a room and in a newer local file, the room copy is
  // still shown.
  FeedItems out = dedupe_by_id(std::move(kept));
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
  return out;
}

FeedItems ActivityFeedManager::in_room(const FeedItems& items, std::string_view code) {
  FeedItems out;
  for (const auto& i : items)
    if (const auto* r = i.source.room(); r && ascii_iequal(r->code, code)) out.push_back(i);
  return out;
}

FeedItems ActivityFeedManager::paginate(const FeedItems& items, size_t limit) {
  // limit counts from the start of the list and is no offset: of 50 items, 20 gives the first 20
  // and 80 gives all 50.
  return FeedItems(items.begin(), items.begin() + std::min(items.size(), limit));
}

std::vector<RoomFeedGroup> ActivityFeedManager::group_by_room(const FeedItems& items) {
  std::vector<RoomFeedGroup> groups;
  std::unordered_map<std::string, size_t> at;
  for (const auto& i : items) {
    std::string key, label;
    if (const auto* r = i.source.room()) {
      key = r->code;
      const std::string_view name = r->name ? trim_white_space(*r->name) : std::string_view{};
      // A missing or blank name falls back to the code, as in "Room AB12". The label comes from
      // the group's first item; later items do not change it.
      label = name.empty() ? "Room " + r->code : std::string(name);
    } else {
      key = i.source.local()->path;
      label = i.source.local()->file_name;
    }
    auto [it, fresh] = at.try_emplace(key, groups.size());
    if (fresh) {
      groups.push_back(RoomFeedGroup{std::move(key), std::move(label), {i}, i.timestamp, i.source.local() != nullptr});
    } else {
      auto& g = groups[it->second];
      g.items.push_back(i);
      // Tracked as a maximum, so the input need not be sorted by time.
      g.latest = std::max(g.latest, i.timestamp);
    }
  }
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.latest > b.latest; });
  for (auto& g : groups)
    std::stable_sort(g.items.begin(), g.items.end(), [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
  return groups;
}

std::vector<SharedRoomRow> ActivityFeedManager::shared_room_rows(const std::vector<std::string>& codes,
                                                                 const std::vector<HistoryItem>& recent,
                                                                 const FeedItems& feed) {
  std::vector<SharedRoomRow> rows;
  for (const auto& raw : codes) {
    const std::string_view code = trim_white_space(raw);
    if (code.empty()) continue;
    // Of codes that differ only in ASCII case, the first spelling makes the row. A room with no
    // comments in the feed still gets one, with count and latest at 0.
    if (std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return ascii_iequal(r.code, code); })) continue;
    SharedRoomRow row{std::string(code), {}, 0, 0};
    std::optional<std::string_view> feed_name, history_name;
    for (const auto& i : feed) {
      const auto* r = i.source.room();
      if (!r || !ascii_iequal(r->code, code)) continue;
      ++row.comment_count;
      row.latest = std::max(row.latest, i.timestamp);
      if (!feed_name && r->name && !trim_white_space(*r->name).empty()) feed_name = trim_white_space(*r->name);
    }
    for (const auto& item : recent) {
      if (item.item_type != ItemType::RemoteRoom || !ascii_iequal(item.id, code)) continue;
      if (item.name && !trim_white_space(*item.name).empty()) history_name = trim_white_space(*item.name);
      // The first matching recent item decides, even when it has no name; the label then comes
      // from the feed or the code.
      break;
    }
    row.label = history_name ? std::string(*history_name)
                : feed_name  ? std::string(*feed_name)
                             : "Room " + row.code;
    rows.push_back(std::move(row));
  }
  std::vector<std::pair<std::string, size_t>> keyed;  // lower-cased label, position
  for (size_t k = 0; k < rows.size(); ++k) keyed.emplace_back(lowered(rows[k].label), k);
  // Positions are sorted instead of rows, so each label is lower-cased once. The comparison reads
  // rows, which is why they are moved out only after the sort.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    const auto &ra = rows[a.second], &rb = rows[b.second];
    if (ra.latest != rb.latest) return ra.latest > rb.latest;
    return a.first < b.first;
  });
  std::vector<SharedRoomRow> out;
  out.reserve(rows.size());
  for (const auto& [label, k] : keyed) out.push_back(std::move(rows[k]));
  return out;
}

std::pair<std::string, bool> ActivityFeedManager::preview_text(std::string_view text, size_t max) {
  const std::string_view trimmed = trim_white_space(text);
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < trimmed.size();) {
    size_t end = trimmed.find('\n', start);
    const size_t next = end == std::string_view::npos ? trimmed.size() : end + 1;
    if (end == std::string_view::npos) end = trimmed.size();
    std::string_view line = trimmed.substr(start, end - start);
    // Drops the carriage return of a CRLF line end, so a preview cut to two lines is joined by
    // plain newlines.
    if (!line.empty() && line.back() == '\r' && end < trimmed.size()) line.remove_suffix(1);
    lines.push_back(line);
    // A third line is enough to know that the text must be cut, so the rest is not scanned.
    if (lines.size() == 3) break;
    start = next;
  }
  bool shortened = false;
  std::string base;
  // "a\nb\nc" becomes "a\nb..." and counts as shortened, while "a\nb" is kept whole if it fits in
  // max.
  if (lines.size() >= 3) {
    base.append(lines[0]).append("\n").append(lines[1]);
    shortened = true;
  } else {
    base = std::string(trimmed);
  }
  // max counts characters without the three dots. The cut is trimmed again: "hello world" with max
  // 6 is cut to "hello " and gives "hello...".
  if (char_count(base) > max) return {std::string(trim_white_space(first_chars(base, max))) + "...", true};
  if (shortened) return {std::string(trim_white_space(base)) + "...", true};
  return {base, false};
}

}  // namespace client::activity
