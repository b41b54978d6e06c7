/*
 * Converts between the local recent-item record and the service's room record, changing seconds to
 * milliseconds and back. The trip is lossy: from_item leaves members empty, and to_item keeps
 * whole seconds only.
 */
#include "client/history/history_item.h"

#include <limits>

#include "client/history/text_rules.h"

namespace client::history {

RemoteRecentRoom RemoteRecentRoom::from_item(const HistoryItem& item) {
  RemoteRecentRoom r;
  r.room_code = item.id;
  r.joined_as = item.owner.value_or(std::string());
  r.room_name = item.name;
  // Seconds taken as signed, times 1000, saturating at either end.
  const int64_t secs = static_cast<int64_t>(item.last_accessed);
  int64_t ms;
  // The builtin returns true when the product does not fit, avoiding undefined signed overflow.
  if (__builtin_mul_overflow(secs, int64_t{1000}, &ms))
    ms = secs < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  r.last_joined_ms = ms;
  r.hosted = item.hosted;
  r.archived = item.archived;
  return r;
}

HistoryItem RemoteRecentRoom::to_item(const RemoteRecentRoom& room) {
  HistoryItem item;
  item.id = room.room_code;
  item.item_type = ItemType::RemoteRoom;
  // 1999 ms becomes 1 s; negative times become 0 rather than wrapping to huge unsigned values.
  item.last_accessed = room.last_joined_ms <= 0 ? 0 : static_cast<uint64_t>(room.last_joined_ms / 1000);
  if (!room.joined_as.empty()) item.owner = room.joined_as;
  // A blank name counts as none; any other is kept untrimmed.
  if (room.room_name && !trim_white_space(*room.room_name).empty()) item.name = room.room_name;
  item.members = room.members;
  item.hosted = room.hosted;
  item.archived = room.archived;
  return item;
}

}  // namespace client::history
