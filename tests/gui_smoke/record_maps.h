// The annotation state's mark maps, one call per map (name and map), for the Xvfb checks' file tools.
#pragma once
#include <string_view>
#include <type_traits>

#include "client/sidecar/sidecar_file.h"
#include "shared/codec/codec.h"

namespace vemu_tools {

template <class T>
struct IsRecordMap : std::false_type {};
template <class T>
struct IsRecordMap<client::sidecar::RecordMap<T>> : std::true_type {};

// fn(std::string_view name, Map& map) for each of the state's record maps, in field order.
template <class State, class Fn>
void for_each_record_map(State& state, Fn&& fn) {
  shared::codec::for_each_field(client::sidecar::SidecarState::fields, [&](const auto& field, auto) {
    using M = typename std::decay_t<decltype(field)>::Member;
    if constexpr (IsRecordMap<M>::value) fn(std::string_view(field.name), state.*field.ptr);
  });
}

}  // namespace vemu_tools
