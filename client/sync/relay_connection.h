#pragma once
// A room's network thread: one WebSocket connection to the relay at a time, the hello first in
// every session, messages both ways through two queues, pings, and reconnects with back-off.
// The transport lives in relay_connection.cpp and the links of relay_link.h.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>
#include <string>

#include "client/app/net_handle.h"
#include "shared/channel.h"
#include "shared/messages/messages.h"

namespace client::sync {

using shared::messages::MessagePayload;

struct NetEnds {
  shared::Sender<MessagePayload> outgoing;
  shared::Receiver<MessagePayload> incoming;
  NetHandle handle;
};

// Starts the thread and returns at once; nobody joins it. It ends when its queue ends are
// dropped by the interface side (or for a crash-report hello after one attempt).
NetEnds spawn_network_thread(std::string url, MessagePayload hello, RepaintHandle repaint, NetOptions opts = {});
// The relay address of the environment or the built-in one.
NetEnds start_network_thread(MessagePayload hello, RepaintHandle repaint);
// A caller's own address, tagged.
NetEnds start_network_thread_to(const std::string& url, MessagePayload hello, RepaintHandle repaint);

// One connection on the calling thread: the frame as one binary message, then a close frame; gives
// up once `limit` has passed. Never throws. (The crash reporter's sender.)
void send_frame_once(const std::string& url, const std::vector<uint8_t>& frame, std::chrono::milliseconds limit,
                     const NetOptions& opts = {});

// Whether a host names this machine ("localhost", 127.0.0.0/8, ::1).
bool is_loopback_host(const std::string& host);

}  // namespace client::sync
