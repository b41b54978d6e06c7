// Applies arbitrary bytes as an update to a document that already holds content.
// A refused update must leave the document exactly as it was; an accepted one
// must re-encode into an update that a fresh document accepts with the same state
// (once nothing is pending).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ydoc/ydoc.h"

namespace {

ydoc::Doc make_base() {
  ydoc::Doc d(ydoc::DocOptions{1, true});
  auto m = d.get_or_insert_map("m");
  auto n = d.get_or_insert_map("n");
  {
    auto t = d.transact_mut();
    t.insert(m, "k", ydoc::Bytes{0xaa});
    t.insert(n, "j", ydoc::Bytes{0xbb});
  }
  {
    auto t = d.transact_mut();
    t.insert_text(m, "k", "text");
    t.remove(n, "j");
  }
  return d;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  ydoc::Doc d = make_base();
  ydoc::UndoManager um(d, *d.get_map("m"));
  um.add_to_scope(*d.get_map("n"));
  ydoc::Bytes before = d.encode_state_as_update();
  ydoc::Bytes sv_before = d.encode_state_vector();
  ydoc::Status st = d.apply_update(input);
  if (!st.ok()) {
    check(d.encode_state_as_update() == before);
    check(d.encode_state_vector() == sv_before);
    return 0;
  }
  ydoc::Bytes after = d.encode_state_as_update();
  ydoc::Doc copy(ydoc::DocOptions{2, true});
  ydoc::Status copied = copy.apply_update(after);
  // Pending structs travel re-sliced, as yjs sends them; only a settled document must copy exactly.
  if (!d.has_pending()) {
    check(copied.ok());
    check(copy.state_vector() == d.state_vector());
  }
  // Undo and redo over whatever arrived must not break the document either.
  um.undo();
  um.redo();
  if (!d.has_pending()) {
    ydoc::Doc again(ydoc::DocOptions{3, true});
    check(again.apply_update(d.encode_state_as_update()).ok());
  }
  for (const auto& name : d.root_names()) {
    auto m = d.get_map(name);
    auto t = d.transact();
    (void)t.to_json(*m);
  }
  return 0;
}
