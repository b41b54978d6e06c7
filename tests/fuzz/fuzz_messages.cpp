// Room messages from the relay: decoding never crashes, and what decodes re-encodes to a
// message that decodes to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shared/messages/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto m = shared::messages::decode({data, size});
  if (!m) return 0;
  auto bytes = shared::messages::encode(*m);
  auto again = shared::messages::decode(bytes);
  if (!again || shared::messages::encode(*again) != bytes) std::abort();
  return 0;
}
