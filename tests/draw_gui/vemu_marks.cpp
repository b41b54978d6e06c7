// Prints what an annotation file holds, one line per mark kind that has marks:
//   KIND COUNT        and for each stroke: "stroke PAGE POINTS X0 Y0 X1 Y1" (first and last point),
//   for each accidental and piano stamp: "accidental PAGE VALUE X Y", "piano PAGE SYMBOL X Y",
//   for each notation stamp: "notation PAGE SYMBOL X Y", for each text mark: "text PAGE TEXT",
//   for each fretboard diagram: "fretboard PAGE X Y" and a "dot STRING ROW" line per dot
#include <cstdio>
#include <string>

#include "tests/gui_smoke/record_maps.h"

namespace sc = client::sidecar;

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
  vemu_tools::for_each_record_map(f->state, [](std::string_view name, const auto& map) {
    if (!map.empty()) std::printf("%s %zu\n", std::string(name).c_str(), map.size());
  });
  for (const auto& [id, s] : f->state.strokes) {
    if (s.points.empty()) continue;
    std::printf("stroke %u %zu %.3f %.3f %.3f %.3f\n", unsigned(s.page_index), s.points.size(), s.points.front().x,
                s.points.front().y, s.points.back().x, s.points.back().y);
  }
  for (const auto& [id, a] : f->state.accidental_stamps)
    std::printf("accidental %u %u %.3f %.3f\n", unsigned(a.page_index), unsigned(a.accidental), a.pos.x, a.pos.y);
  for (const auto& [id, p] : f->state.piano_stamps)
    std::printf("piano %u %u %.3f %.3f\n", unsigned(p.page_index), unsigned(p.symbol), p.pos.x, p.pos.y);
  for (const auto& [id, n] : f->state.notation_stamps)
    std::printf("notation %u %u %.3f %.3f\n", unsigned(n.page_index), unsigned(n.symbol), n.pos.x, n.pos.y);
  for (const auto& [id, t] : f->state.texts) std::printf("text %u %s\n", unsigned(t.page_index), t.text.c_str());
  for (const auto& [id, d] : f->state.fretboard_diagrams) {
    std::printf("fretboard %u %.3f %.3f\n", unsigned(d.page_index), d.pos.x, d.pos.y);
    for (const auto& dot : d.dots) std::printf("dot %u %u\n", unsigned(dot[0]), unsigned(dot[1]));
  }
  return 0;
}
