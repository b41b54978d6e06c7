#pragma once
// Sending local document changes to the room: one update with everything since the state
// vector last sent, queued for the room's network thread.
#include <cstdint>
#include <string>
#include <vector>

#include "shared/channel.h"
#include "ydoc/ydoc.h"

namespace client::sync {

struct SyncUpdate {
  std::string room_code;
  std::vector<uint8_t> update;
};

// The room side of the application object: the outgoing queue (absent without a room session)
// and the state vector last sent.
struct RoomOutbox {
  shared::Sender<SyncUpdate> outgoing;
  ydoc::StateVector last_sent;
};

// Queues the changes since the last sent state vector when a room code and a queue exist;
// otherwise sends nothing. A closed queue is ignored. Opening the read transaction while a write
// transaction is open is an internal error.
void broadcast_crdt_update(const ydoc::Doc& doc, const std::string* room_code, RoomOutbox& outbox);

}  // namespace client::sync
