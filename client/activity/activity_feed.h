#pragma once
// The activity feed: the comments of the recent local scores (from their annotation files) and of
// the cached rooms, de-duplicated by comment id, narrowed by a search, the user's own authorship
// and a collaborator, newest first, paged, grouped per room or score; the rooms shared with a
// collaborator; and the short preview of a comment's text. Stateless operations.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "client/history/history_item.h"
#include "shared/model/records.h"

namespace client::activity {

namespace m = shared::model;
using history::HistoryItem;

// Room code to that room's comments.
using RoomCommentMap = std::map<std::string, std::vector<m::CommentData>>;

struct FeedSource {
  struct Local {
    std::string path;       // the recent item's id, as stored
    std::string file_name;  // its last path component when valid UTF-8, else the whole path
    bool operator==(const Local&) const = default;
  };
  struct Room {
    std::string code;                 // the comment cache's key, as stored
    std::optional<std::string> name;  // the room's recent item's name
    bool operator==(const Room&) const = default;
  };
  std::variant<Local, Room> value;

  const Local* local() const { return std::get_if<Local>(&value); }
  const Room* room() const { return std::get_if<Room>(&value); }
  bool operator==(const FeedSource&) const = default;
};

struct FeedCommentItem {
  FeedSource source;
  std::string id;
  std::string author;
  std::string text;
  int64_t timestamp = 0;  // Unix milliseconds
  m::PagePoint pos;
  uint16_t page_index = 0;
  bool operator==(const FeedCommentItem&) const = default;
};

struct RoomFeedGroup {
  std::string key;  // room code or score path
  std::string label;
  std::vector<FeedCommentItem> items;  // newest first
  int64_t latest = 0;
  bool is_local = false;
  bool operator==(const RoomFeedGroup&) const = default;
};

struct SharedRoomRow {
  std::string code;  // trimmed
  std::string label;
  size_t comment_count = 0;
  int64_t latest = 0;
  bool operator==(const SharedRoomRow&) const = default;
};

using FeedItems = std::vector<FeedCommentItem>;

struct ActivityFeedManager {
  // The comments of every recent local score's annotation file; unreadable files add nothing.
  static FeedItems load_local_comments(const std::vector<HistoryItem>& recent);
  // What one recent score gives from its decoded comments (in the map's order).
  static void append_local_comments(const HistoryItem& item, const std::map<std::string, m::CommentData>& comments,
                                    FeedItems& out);
  static FeedItems load_room_comments(const std::vector<HistoryItem>& recent, const RoomCommentMap& rooms);

  static std::string source_key(const FeedSource& source);
  static bool outranks(const FeedCommentItem& candidate, const FeedCommentItem& kept);
  static FeedItems dedupe_by_id(FeedItems items);
  // Newest first. `shared_rooms` is looked at only with a person.
  static FeedItems filter_feed(const FeedItems& items, std::string_view search, const std::optional<std::string>& person,
                               const std::optional<std::vector<std::string>>& shared_rooms, std::string_view user_name,
                               bool include_own);
  static FeedItems in_room(const FeedItems& items, std::string_view code);
  static FeedItems paginate(const FeedItems& items, size_t limit);
  static std::vector<RoomFeedGroup> group_by_room(const FeedItems& items);
  static std::vector<SharedRoomRow> shared_room_rows(const std::vector<std::string>& codes,
                                                     const std::vector<HistoryItem>& recent, const FeedItems& feed);
  // The text shortened for display, and whether it was.
  static std::pair<std::string, bool> preview_text(std::string_view text, size_t max);
};

// The annotation file of a recent score's path text.
std::string annotation_path_of(std::string_view pdf_path);

}  // namespace client::activity
