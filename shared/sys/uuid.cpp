/*
 * Fills 16 bytes from a per-thread generator, stamps the version and variant bits, and writes them
 * as hex.
 */
#include "shared/sys/uuid.h"

#include <array>
#include <cstdint>
#include <random>

namespace shared::sys {

namespace {
std::mt19937_64& generator() {
  // One generator per thread needs no lock; it is seeded once, on the thread's first call.
  thread_local std::mt19937_64 gen = [] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }();
  return gen;
}
}  // namespace

std::string new_uuid_v4() {
  std::array<uint8_t, 16> b{};
  const uint64_t hi = generator()(), lo = generator()();
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<uint8_t>(hi >> (8 * i));
    b[8 + i] = static_cast<uint8_t>(lo >> (8 * i));
  }
  // The high nibble becomes 4, the version; the next line sets the top bits to 10, so that digit
  // is 8, 9, a or b.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Hyphens before these bytes give groups of 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 0x0F];
  }
  return s;
}

}  // namespace shared::sys
