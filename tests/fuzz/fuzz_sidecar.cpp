// The annotation-file reader on any input: never a crash or an over-large reservation; the
// result equals trying every layout one by one; whatever reads writes back as a current file
// that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "client/sidecar/sidecar_file.h"
#include "tests/sidecar/layouts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace client::sidecar;
  std::span<const uint8_t> in(data, size);
  auto got = decode_sidecar(in);
  auto ref = sidecar_test::read_one_by_one(in);
  if (bool(got) != bool(ref.state)) std::abort();
  if (!got) return 0;
  if (got->layout != ref.layout) std::abort();
  auto bytes = encode_sidecar(got->state);
  if (bytes != encode_sidecar(*ref.state)) std::abort();
  if (got->bytes_read + got->unread_bytes != size) std::abort();
  auto again = decode_sidecar(bytes);
  if (!again || again->layout != SidecarLayout::Current || again->unread_bytes != 0) std::abort();
  if (encode_sidecar(again->state) != bytes) std::abort();
  return 0;
}
