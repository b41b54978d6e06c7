#pragma once
// Reading one mark from a root map: a missing map, a missing key, a value that is not a byte
// buffer and bytes that do not decode all mean no record. Nothing is reported and the entry
// stays as it is.
#include <optional>
#include <string_view>

#include "shared/safety.h"
#include "ydoc/ydoc.h"

namespace client::model {

template <class T>
std::optional<T> decode_value(const ydoc::ValueView& v) {
  if (!v.is_bytes()) return std::nullopt;
  auto r = shared::decode<T>(v.bytes);
  if (!r) return std::nullopt;
  return std::move(*r);
}

template <class T>
std::optional<T> decode_value(const std::optional<ydoc::ValueView>& v) {
  if (!v) return std::nullopt;
  return decode_value<T>(*v);
}

// Looks the map up without creating it.
template <class T>
std::optional<T> read_record(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, std::string_view map,
                             std::string_view id) {
  auto m = doc.get_map(map);
  if (!m) return std::nullopt;
  return decode_value<T>(txn.get(*m, id));
}

}  // namespace client::model
