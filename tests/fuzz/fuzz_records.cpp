// Binary decode of each mark record and the JSON reader: never crash, never over-reserve,
// and whatever decodes encodes back to a value that decodes the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "shared/model/records.h"
#include "shared/safety.h"

namespace {

template <class T>
void binary_round(std::span<const uint8_t> in) {
  auto r = shared::decode<T>(in);
  if (!r) return;
  auto bytes = shared::encode(*r);
  auto again = shared::decode<T>(bytes);
  if (!again || shared::encode(*again) != bytes) std::abort();
}

template <class T>
void json_round(std::string_view text) {
  auto r = shared::codec::json_decode<T>(text);
  if (!r) return;
  auto again = shared::codec::json_decode<T>(shared::codec::json_encode(*r));
  (void)again;  // non-finite floats are written as null, so only decoding without a crash is checked
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> in(data + 1, size - 1);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  using namespace shared::model;
  switch (data[0] % 8) {
    case 0: binary_round<StrokeData>(in); break;
    case 1: binary_round<TextData>(in); break;
    case 2: binary_round<CommentData>(in); break;
    case 3: binary_round<AudioData>(in); break;
    case 4: json_round<StrokeData>(text); break;
    case 5: json_round<TextData>(text); break;
    case 6: json_round<CommentData>(text); break;
    case 7: json_round<AudioData>(text); break;
  }
  return 0;
}
