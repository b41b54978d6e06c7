// Annotation files for the Xvfb smoke test.
//   vemu_fixture write FILE   one mark of each kind (default records with ids), no PDF
//   vemu_fixture dump FILE    the marks as JSON on one line (path and embedded PDF left out)
#include <cstdio>
#include <iostream>
#include <string>

#include "tests/gui_smoke/record_maps.h"

namespace sc = client::sidecar;

namespace {

sc::SidecarState one_of_each() {
  sc::SidecarState s;
  vemu_tools::for_each_record_map(s, [](std::string_view name, auto& map) {
    typename std::decay_t<decltype(map)>::mapped_type r{};
    r.id = "mark-" + std::string(name);
    map.emplace(r.id, r);
  });
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vemu_fixture write|dump FILE\n";
    return 2;
  }
  const std::string verb = argv[1];
  if (verb == "write") {
    auto st = sc::write_sidecar_file(argv[2], one_of_each());
    if (!st) {
      std::cerr << st.error() << "\n";
      return 1;
    }
    return 0;
  }
  if (verb == "dump") {
    auto f = sc::read_sidecar_file(argv[2]);
    if (!f) {
      std::cerr << "unreadable annotation file\n";
      return 1;
    }
    sc::SidecarState s = f->state;
    s.pdf_path.reset();
    s.embedded_pdf.reset();
    std::cout << shared::codec::json_encode(s) << "\n";
    return 0;
  }
  std::cerr << "unknown verb " << verb << "\n";
  return 2;
}
