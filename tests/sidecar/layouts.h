#pragma once
// Test helpers: a writer for every binary layout (the application only writes the current one),
// a one-by-one reference reader, and a snapshot with entries in every map.
#include <optional>
#include <span>
#include <vector>

#include "client/sidecar/sidecar_file.h"
#include "shared/safety.h"

namespace sidecar_test {

using client::sidecar::kBinaryLayouts;
using client::sidecar::LayoutInfo;
using client::sidecar::SidecarLayout;
using client::sidecar::SidecarState;

inline const LayoutInfo& info(SidecarLayout l) {
  for (const auto& i : kBinaryLayouts)
    if (i.layout == l) return i;
  return kBinaryLayouts[0];
}

// Indexes of the current layout's fields that a layout holds, in file order.
inline std::vector<size_t> fields_of(SidecarLayout l) {
  std::vector<size_t> out;
  if (l == SidecarLayout::V0) return {0, 2, 3, 4, 5, 6};
  for (size_t i = 0; i < info(l).field_count; ++i) out.push_back(i);
  return out;
}

inline bool holds(SidecarLayout l, size_t field) {
  for (size_t f : fields_of(l))
    if (f == field) return true;
  return false;
}

inline std::vector<uint8_t> encode_layout(const SidecarState& s, SidecarLayout l) {
  std::vector<uint8_t> out;
  for (size_t want : fields_of(l)) {
    shared::codec::for_each_field(SidecarState::fields, [&](const auto& f, auto k) {
      if (decltype(k)::value != want) return;
      auto b = shared::encode(s.*(f.ptr));
      out.insert(out.end(), b.begin(), b.end());
    });
  }
  return out;
}

// The snapshot as a layout keeps it: fields it lacks are empty.
inline SidecarState restrict_to(SidecarState s, SidecarLayout l) {
  shared::codec::for_each_field(SidecarState::fields, [&](const auto& f, auto k) {
    if (!holds(l, decltype(k)::value)) s.*(f.ptr) = typename std::decay_t<decltype(f)>::Member{};
  });
  return s;
}

// Reads one layout on its own from the first byte, all or nothing.
inline std::optional<SidecarState> read_layout(std::span<const uint8_t> bytes, SidecarLayout l) {
  shared::codec::Reader r{bytes.data(), bytes.data() + bytes.size()};
  SidecarState s;
  bool ok = true;
  for (size_t want : fields_of(l)) {
    shared::codec::for_each_field(SidecarState::fields, [&](const auto& f, auto k) {
      if (ok && decltype(k)::value == want) ok = shared::codec::read_binary(r, s.*(f.ptr));
    });
  }
  if (!ok) return std::nullopt;
  return s;
}

struct Reference {
  std::optional<SidecarState> state;
  SidecarLayout layout = SidecarLayout::Current;
};

// The reading order tried layout by layout, as the format is defined.
inline Reference read_one_by_one(std::span<const uint8_t> bytes) {
  for (const auto& l : kBinaryLayouts)
    if (auto s = read_layout(bytes, l.layout)) return {std::move(s), l.layout};
  if (auto j = client::sidecar::decode_sidecar_json(bytes)) return {std::move(*j), SidecarLayout::LegacyJson};
  return {};
}

SidecarState rich_state(bool with_pdf = true);

}  // namespace sidecar_test
