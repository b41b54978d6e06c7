#include "client/sync/mirror.h"

#include "client/model/map_value.h"
#include "client/model/record_cache.h"
#include "client/sidecar/kinds.h"
#include "shared/panic.h"
#include "ydoc/ydoc.h"

namespace client::sync {

void refresh_mirror(sidecar::SidecarState& snap, const ydoc::Doc& doc, MirrorMarks& marks,
                    model::RecordCache* cache) {
  auto txn = doc.try_transact();
  if (!txn) shared::panic("refresh_mirror: a write transaction is open");
  const bool same_doc = marks.doc_instance == doc.instance_id();
  sidecar::for_each_kind([&](auto index, std::string_view name, auto member) {
    using T = sidecar::RecordOf<decltype(index)::value>;
    auto& dst = snap.*member;
    auto& seen = marks.counts[index];
    auto map = doc.get_map(name);
    if (!map) {
      dst.clear();
      seen = 0;
      return;
    }
    const uint64_t now = map->change_count();
    if (same_doc && now == seen) return;
    std::optional<std::vector<std::string>> keys;
    // Key by key pays a lookup and an ordered insert each: past half the entries, reading the
    // whole map in order is cheaper.
    if (same_doc) keys = map->changed_keys_since(seen, dst.size() / 2);
    if (keys) {
      for (const auto& key : *keys) {
        auto rec = model::decode_value<T>(txn->get(*map, key));
        if (rec) dst.insert_or_assign(key, std::move(*rec));
        else dst.erase(key);  // gone, or not a record: from_doc skips it too
      }
    } else {
      dst.clear();
      txn->for_each(*map, [&](std::string_view key, const ydoc::ValueView& value) {
        if (auto rec = model::decode_value<T>(value)) dst.insert_or_assign(dst.end(), std::string(key), std::move(*rec));
      });
      if (cache) cache->seed<decltype(index)::value>(doc, dst);
    }
    seen = now;
  });
  marks.doc_instance = doc.instance_id();
  txn->end();
}

}  // namespace client::sync
