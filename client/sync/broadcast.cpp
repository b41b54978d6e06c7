/*
 * Takes the update and the new state vector from one read transaction, so the next update starts
 * exactly where this one ended; the send follows its end.
 */
#include "client/sync/broadcast.h"

#include "shared/panic.h"

namespace client::sync {

void broadcast_crdt_update(const ydoc::Doc& doc, const std::string* room_code, RoomOutbox& outbox) {
  auto txn = doc.try_transact();
  if (!txn) shared::panic("broadcast: the document is held by a write transaction");
  if (!room_code || !outbox.outgoing) return;
  SyncUpdate msg{*room_code, txn->encode_state_as_update(outbox.last_sent)};
  outbox.last_sent = txn->state_vector();
  txn->end();
  (void)outbox.outgoing.send(std::move(msg));
}

}  // namespace client::sync
