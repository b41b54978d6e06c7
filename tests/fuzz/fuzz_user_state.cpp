// The user-state reader on any text: never a crash; whatever reads writes back as a file that
// reads to the same record and writes the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/history/history_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace client::history;
  auto got = read_history_config(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!got) return 0;
  const std::string text = write_history_config(*got);
  auto again = read_history_config(text);
  if (!again || !(*again == *got)) std::abort();
  if (write_history_config(*again) != text) std::abort();
  return 0;
}
