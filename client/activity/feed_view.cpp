/*
 * Turns the recent items, the connected people and the room comments into the rows and groups of
 * the activity page. Both ways in end at assemble, which joins room comments to the local ones,
 * filters them, narrows them to a room, then pages and groups the result. They differ in how local
 * comments are found: build_feed_view loads them on every call, while FeedCache::view keeps the
 * parsed files and its last inputs and returns the stored view as long as neither has changed.
 */
#include "client/activity/feed_view.h"

#include <sys/stat.h>

#include <algorithm>

#include "client/history/text_rules.h"
#include "client/sidecar/sidecar_file.h"

namespace client::activity {

using history::ascii_iequal;
using history::ItemType;
using history::trim_white_space;
using F = ActivityFeedManager;

namespace {

void add_code(std::vector<std::string>& codes, std::string_view code) {
  for (const auto& c : codes)
    if (ascii_iequal(c, code)) return;
  codes.emplace_back(code);
}

bool is_person(std::string_view name, std::string_view person) {
  return ascii_iequal(trim_white_space(name), person);
}

// Steps shared by both ways of gathering: the local items are given, the rooms overlaid.
FeedView assemble(FeedItems feed, const RoomCommentMap& rooms, const FeedSources& s, const FeedQuery& q) {
  FeedItems room_items = F::load_room_comments(s.recent, rooms);
  feed.insert(feed.end(), std::make_move_iterator(room_items.begin()), std::make_move_iterator(room_items.end()));
  std::optional<std::vector<std::string>> shared;
  // The list is set exactly when a person is chosen, which the dereference for the rows below
  // relies on. The rows are given the whole feed, not the filtered one.
  if (q.person) shared = rooms_shared_with(*q.person, rooms, s.people, s.recent);
  FeedItems shown = F::filter_feed(feed, q.search, q.person, shared, s.user_name, q.include_own);
  FeedView v;
  if (q.person) v.rows = F::shared_room_rows(*shared, s.recent, feed);
  // Without a person there are no rows, so a chosen room is then ignored, as is one that no row
  // names; selected_room stays empty in both cases.
  if (q.room && std::any_of(v.rows.begin(), v.rows.end(), [&](const auto& r) { return ascii_iequal(r.code, *q.room); })) {
    shown = F::in_room(shown, trim_white_space(*q.room));
    v.selected_room = q.room;
  }
  // Taken after the room narrowing and before paging: with a limit of 20, 21 items give true and
  // exactly 20 give false.
  v.has_more = q.limit < shown.size();
  v.groups = F::group_by_room(F::paginate(shown, q.limit));
  return v;
}

// Whether `have` equals the stored rooms with the live lists laid over them.
bool same_overlay(const RoomCommentMap& have, const RoomCommentMap& stored, const RoomCommentMap& live) {
  // Counts the codes an overlay would hold without building it: 2 live and 3 stored rooms with one
  // code in common give 4. Each of them was found in `have` with an equal list, so equal sizes
  // mean `have` holds no further room.
  size_t n = live.size();
  for (const auto& [code, list] : live)
    if (auto it = have.find(code); it == have.end() || it->second != list) return false;
  for (const auto& [code, list] : stored) {
    if (live.contains(code)) continue;
    ++n;
    if (auto it = have.find(code); it == have.end() || it->second != list) return false;
  }
  return n == have.size();
}

}  // namespace

std::vector<std::string> rooms_shared_with(std::string_view person, const RoomCommentMap& rooms,
                                           const std::vector<history::ConnectedUserRecord>& people,
                                           const std::vector<HistoryItem>& recent) {
  std::vector<std::string> codes;
  // The first matching record starts the list, so its codes come first and keep their spelling
  // when a later source names the same room in other case.
  for (const auto& p : people)
    if (ascii_iequal(p.username, person)) {
      codes = p.shared_rooms;
      break;
    }
  for (const auto& [code, comments] : rooms)
    if (std::any_of(comments.begin(), comments.end(), [&](const auto& c) { return is_person(c.author, person); }))
      add_code(codes, code);
  for (const auto& item : recent) {
    if (item.item_type != ItemType::RemoteRoom) continue;
    if ((item.owner && is_person(*item.owner, person)) ||
        std::any_of(item.members.begin(), item.members.end(), [&](const auto& m) { return is_person(m, person); }))
      add_code(codes, item.id);
  }
  return codes;
}

RoomCommentMap overlay_rooms(const RoomCommentMap& stored, const RoomCommentMap& live) {
  RoomCommentMap out = stored;
  for (const auto& [code, list] : live) out[code] = list;
  return out;
}

FeedView build_feed_view(const FeedSources& sources, const FeedQuery& query) {
  return assemble(F::load_local_comments(sources.recent), overlay_rooms(sources.stored_rooms, sources.live_rooms),
                  sources, query);
}

bool FeedCache::refresh_files(const std::vector<HistoryItem>& recent) {
  bool changed = false;
  // Built beside the old table: entries with an unchanged key are moved over, others are read
  // again, and paths no longer in the list drop out at the swap.
  std::map<std::string, File> seen;
  for (const auto& item : recent) {
    if (item.item_type != ItemType::LocalPdf) continue;
    std::string path = annotation_path_of(item.id);
    if (seen.contains(path)) continue;
    // A failed stat leaves the default key, so a missing file is remembered too and does not count
    // as a change on the next call.
    FileKey key;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
      key = FileKey{true, int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, int64_t(st.st_size)};
    auto old = files_.find(path);
    if (old != files_.end() && old->second.key == key) {
      seen.emplace(std::move(path), std::move(old->second));
      continue;
    }
    changed = true;
    // The key is stored even when reading fails, so such a file shows no comments and is not tried
    // again until its time or size differs.
    File f{key, {}};
    if (key.present) {
      ++reads_;
      if (auto read = sidecar::read_sidecar_file(path)) f.comments = std::move(read->state.comments);
    }
    seen.emplace(std::move(path), std::move(f));
  }
  // A score that left the list changes the view too (its comments go with it).
  if (seen.size() != files_.size()) changed = true;
  files_ = std::move(seen);
  return changed;
}

bool FeedCache::same_inputs(const FeedSources& s, const FeedQuery& q) const {
  return query_ == q && user_name_ == s.user_name && recent_ == s.recent && people_ == s.people &&
         same_overlay(rooms_, s.stored_rooms, s.live_rooms);
}

const FeedView& FeedCache::view(const FeedSources& sources, const FeedQuery& query) {
  // Runs before the comparison, since a file can change on disk while every argument stays equal.
  // It also puts the path of each local PDF into files_, without which the at() below would throw.
  const bool files_changed = refresh_files(sources.recent);
  if (view_ && !files_changed && same_inputs(sources, query)) return *view_;
  recent_ = sources.recent;
  people_ = sources.people;
  rooms_ = overlay_rooms(sources.stored_rooms, sources.live_rooms);
  user_name_ = std::string(sources.user_name);
  query_ = query;
  FeedItems local;
  for (const auto& item : recent_)
    if (item.item_type == ItemType::LocalPdf)
      F::append_local_comments(item, files_.at(annotation_path_of(item.id)).comments, local);
  view_ = assemble(std::move(local), rooms_, sources, query);
  return *view_;
}

}  // namespace client::activity
