#pragma once
// Walks the snapshot's 22 record maps together with their root map names.
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>

#include "client/model/root_maps.h"
#include "client/sidecar/sidecar_state.h"

namespace client::sidecar {

namespace detail {
constexpr bool field_matches_root_map(std::string_view field, std::string_view root) {
  return root.size() == field.size() + 4 && root.substr(0, field.size()) == field && root.substr(field.size()) == "_map";
}
template <size_t... I>
constexpr bool all_fields_match(std::index_sequence<I...>) {
  return (field_matches_root_map(std::get<I + kFirstMapField>(SidecarState::fields).name, model::kRecordRootMaps[I]) &&
          ...);
}
static_assert(std::tuple_size_v<std::decay_t<decltype(SidecarState::fields)>> == kSidecarFieldCount);
static_assert(all_fields_match(std::make_index_sequence<model::kMarkKindCount>{}),
              "snapshot fields and root maps must be in the same order");

template <class F, size_t... I>
void for_each_kind_impl(F&& f, std::index_sequence<I...>) {
  (f(std::integral_constant<size_t, I>{}, model::kRecordRootMaps[I],
     std::get<I + kFirstMapField>(SidecarState::fields).ptr),
   ...);
}
}  // namespace detail

// f(index, root map name, pointer to the snapshot's map member), in root-map order.
template <class F>
void for_each_kind(F&& f) {
  detail::for_each_kind_impl(std::forward<F>(f), std::make_index_sequence<model::kMarkKindCount>{});
}

// The record type kept in the map of kind I.
template <size_t I>
using RecordOf = typename std::decay_t<decltype(SidecarState{}.*(std::get<I + kFirstMapField>(SidecarState::fields).ptr))>::mapped_type;

}  // namespace client::sidecar
