// Prints what an annotation file holds, one line per mark kind that has marks:
//   KIND COUNT        and for each stroke: "stroke PAGE POINTS X0 Y0 X1 Y1" (first and last point)
#include <cstdio>
#include <string>
#include <type_traits>

#include "client/sidecar/sidecar_file.h"
#include "shared/codec/codec.h"

namespace sc = client::sidecar;

namespace {
template <class T>
struct IsRecordMap : std::false_type {};
template <class T>
struct IsRecordMap<sc::RecordMap<T>> : std::true_type {};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vemu_marks FILE\n");
    return 2;
  }
  auto f = sc::read_sidecar_file(argv[1]);
  if (!f) {
    std::fprintf(stderr, "unreadable annotation file\n");
    return 1;
  }
  shared::codec::for_each_field(sc::SidecarState::fields, [&](const auto& field, auto) {
    using M = typename std::decay_t<decltype(field)>::Member;
    if constexpr (IsRecordMap<M>::value) {
      const auto& m = f->state.*field.ptr;
      if (!m.empty()) std::printf("%s %zu\n", std::string(field.name).c_str(), m.size());
    }
  });
  for (const auto& [id, s] : f->state.strokes) {
    if (s.points.empty()) continue;
    std::printf("stroke %u %zu %.3f %.3f %.3f %.3f\n", unsigned(s.page_index), s.points.size(), s.points.front().x,
                s.points.front().y, s.points.back().x, s.points.back().y);
  }
  return 0;
}
