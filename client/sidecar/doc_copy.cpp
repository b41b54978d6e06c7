// Copies between the annotation snapshot and the shared document.
#include <algorithm>
#include <array>
#include <span>

#include "client/model/map_value.h"
#include "client/sidecar/kinds.h"
#include "shared/panic.h"
#include "shared/safety.h"

namespace client::sidecar {

void SidecarState::sync_to_doc(ydoc::Doc& doc) const {
  std::array<ydoc::MapRef, model::kMarkKindCount> maps;
  for (size_t i = 0; i < maps.size(); ++i) maps[i] = doc.get_or_insert_map(model::kRecordRootMaps[i]);
  auto txn = doc.try_transact_mut();
  if (!txn) shared::panic("sync_to_doc: a transaction is already open");
  for_each_kind([&](auto index, std::string_view, auto member) {
    for (const auto& [key, record] : this->*member) {
      auto bytes = shared::encode(record);
      // An entry that holds these bytes already is left alone: rewriting it would be an undo step
      // that clears the redo list, and a room update that changes nothing.
      if (const auto v = txn->get(maps[index], key);
          v && v->is_bytes() && std::ranges::equal(v->bytes, std::span<const uint8_t>(bytes)))
        continue;
      txn->insert(maps[index], key, bytes);
    }
  });
  txn->commit();
}

SidecarState SidecarState::from_doc(const ydoc::Doc& doc) {
  SidecarState out;
  auto txn = doc.try_transact();
  if (!txn) shared::panic("from_doc: a write transaction is open");
  for_each_kind([&](auto index, std::string_view name, auto member) {
    using T = RecordOf<decltype(index)::value>;
    auto map = doc.get_map(name);
    if (!map) return;
    auto& dst = out.*member;
    txn->for_each(*map, [&](std::string_view key, const ydoc::ValueView& value) {
      // Keys arrive in ascending order, so the end is the right hint.
      if (auto rec = model::decode_value<T>(value)) dst.insert_or_assign(dst.end(), std::string(key), std::move(*rec));
    });
  });
  txn->end();
  return out;
}

}  // namespace client::sidecar
