// Binary decode of every mark record and the JSON reader: never crash, never over-reserve,
// and whatever decodes encodes back to a value that decodes the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <tuple>

#include "shared/metric_ruler/records.h"
#include "shared/model/lines.h"
#include "shared/model/records.h"
#include "shared/model/stamps.h"
#include "shared/piano/records.h"
#include "shared/safety.h"
#include "shared/violin/records.h"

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
  // Every record that reads from JSON has a binary form that reads back the same.
  auto bytes = shared::encode(*r);
  auto back = shared::decode<T>(bytes);
  if (!back || shared::encode(*back) != bytes) std::abort();
  auto again = shared::codec::json_decode<T>(shared::codec::json_encode(*r));
  (void)again;  // non-finite floats are written as null, so only decoding without a crash is checked
}

namespace m = shared::model;
namespace p = shared::piano;
namespace v = shared::violin;
namespace r = shared::metric_ruler;

// The 22 mark records in root-map order.
using Kinds = std::tuple<m::StrokeData, m::TextData, m::BarreData, m::CommentData, m::AudioData, m::VemuStampData,
                         m::LhStampData, m::StringStampData, m::LigadoData, m::AccidentalStampData,
                         m::VoiceHighlightData, m::FretboardDiagramData, m::NotationStampData, r::MetricRulerData,
                         v::ViolinStampData, v::ViolinGuideData, v::ViolinFingerboardData, v::ViolinHarmonicData,
                         p::PianoStampData, p::PianoGuideData, p::PianoMarkData, p::PianoKeyboardData>;
constexpr size_t kKinds = std::tuple_size_v<Kinds>;

template <size_t... I>
void dispatch(size_t kind, bool json, std::span<const uint8_t> in, std::string_view text, std::index_sequence<I...>) {
  ((kind == I ? (json ? json_round<std::tuple_element_t<I, Kinds>>(text)
                      : binary_round<std::tuple_element_t<I, Kinds>>(in)),
    0 : 0),
   ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> in(data + 1, size - 1);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t sel = data[0] % (2 * kKinds);
  dispatch(sel / 2, sel % 2 == 1, in, text, std::make_index_sequence<kKinds>{});
  return 0;
}
