#pragma once
// The decoded marks of one open document, one list per root map in map order. A list is brought
// up to date only when the document (by identity) or the map's change count differs from when it
// was built; the store bumps the count on every commit that touches the map (local, remote, undo
// and redo), so a change shows in the very frame it happens. When the store still knows which
// keys changed since then, only those entries are decoded again. Entries that are not byte
// buffers or do not decode are left out, as every reader skips them.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "client/model/map_value.h"
#include "client/model/root_maps.h"
#include "client/sidecar/kinds.h"
#include "ydoc/ydoc.h"

namespace client::model {

template <class T>
struct KindRecords {
  uint64_t doc = 0;  // document identity; 0: never built
  uint64_t count = std::numeric_limits<uint64_t>::max();
  bool map_present = false;
  std::vector<T> records;         // map order
  std::vector<std::string> keys;  // the map key of each record (ascending, as the map orders them)
  std::vector<uint32_t> by_page;  // indices into records, stable-sorted by page index
  uint64_t rebuilds = 0;

  // The records of one page, in map order.
  template <class F>
  void for_page(uint16_t page, F&& f) const {
    for_page_indexed(page, [&](uint32_t, const T& r) { f(r); });
  }
  // The same, with each record's index into records (and keys).
  template <class F>
  void for_page_indexed(uint16_t page, F&& f) const {
    auto lo = std::lower_bound(by_page.begin(), by_page.end(), page,
                               [&](uint32_t i, uint16_t p) { return records[i].page_index < p; });
    for (auto it = lo; it != by_page.end() && records[*it].page_index == page; ++it) f(*it, records[*it]);
  }

  void sort_pages() {
    by_page.resize(records.size());
    for (uint32_t i = 0; i < by_page.size(); ++i) by_page[i] = i;
    std::stable_sort(by_page.begin(), by_page.end(),
                     [&](uint32_t a, uint32_t b) { return records[a].page_index < records[b].page_index; });
  }
};

class RecordCache {
 public:
  template <size_t I>
  using Record = sidecar::RecordOf<I>;

  // The decoded records of kind I, rebuilt first when stale. `txn` is a transaction on `doc`.
  template <size_t I>
  const KindRecords<Record<I>>& get(const ydoc::Doc& doc, const ydoc::ReadTxn& txn) {
    auto& k = std::get<I>(kinds_);
    const auto map = doc.get_map(kRecordRootMaps[I]);
    const uint64_t id = doc.instance_id();
    const uint64_t count = map ? map->change_count() : 0;
    if (k.doc == id && k.count == count && k.map_present == bool(map)) return k;
    ++k.rebuilds;
    if (map && k.doc == id && k.map_present && update_changed(k, *map, txn)) {
      k.count = count;
      return k;
    }
    k.doc = id;
    k.count = count;
    k.map_present = bool(map);
    k.records.clear();
    k.keys.clear();
    if (map) {
      txn.for_each(*map, [&](std::string_view key, const ydoc::ValueView& v) {
        if (auto r = decode_value<Record<I>>(v)) {
          k.records.push_back(std::move(*r));
          k.keys.emplace_back(key);
        }
      });
    }
    k.sort_pages();
    return k;
  }

  // Kind I taken from `from`, key → record in key order, which holds just what the document's
  // map decodes to now (a snapshot read from the whole map a moment ago), in place of decoding
  // every entry a second time.
  template <size_t I, class Map>
  void seed(const ydoc::Doc& doc, const Map& from) {
    auto& k = std::get<I>(kinds_);
    const auto map = doc.get_map(kRecordRootMaps[I]);
    ++k.rebuilds;
    k.doc = doc.instance_id();
    k.count = map ? map->change_count() : 0;
    k.map_present = bool(map);
    k.records.clear();
    k.keys.clear();
    k.records.reserve(from.size());
    k.keys.reserve(from.size());
    for (const auto& [key, r] : from) {
      k.records.push_back(r);
      k.keys.push_back(key);
    }
    k.sort_pages();
  }

  // Forgets everything (the next read of each kind decodes afresh).
  void clear() { kinds_ = {}; }

 private:
  // Decodes again only the entries whose keys changed since k.count; false when the store no
  // longer knows them, or when more than half the entries changed (decoding all is cheaper).
  template <class T>
  static bool update_changed(KindRecords<T>& k, ydoc::MapRef map, const ydoc::ReadTxn& txn) {
    const auto changed = map.changed_keys_since(k.count, k.records.size() / 2);
    if (!changed) return false;
    for (const auto& key : *changed) {
      const auto at = std::lower_bound(k.keys.begin(), k.keys.end(), key);
      const size_t i = size_t(at - k.keys.begin());
      const bool held = at != k.keys.end() && *at == key;
      auto r = decode_value<T>(txn.get(map, key));
      if (r && held) {
        k.records[i] = std::move(*r);
      } else if (r) {
        k.records.insert(k.records.begin() + ptrdiff_t(i), std::move(*r));
        k.keys.insert(at, key);
      } else if (held) {
        k.records.erase(k.records.begin() + ptrdiff_t(i));
        k.keys.erase(at);
      }
    }
    k.sort_pages();
    return true;
  }

  template <size_t... I>
  static auto make(std::index_sequence<I...>) -> std::tuple<KindRecords<Record<I>>...>;
  decltype(make(std::make_index_sequence<kMarkKindCount>{})) kinds_;
};

}  // namespace client::model
