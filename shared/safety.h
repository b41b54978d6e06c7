#pragma once
// Encoding entry points and the lock that survives a holder that threw.
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shared/codec/binary.h"
#include "shared/lock.h"
#include "shared/panic.h"
#include "shared/result.h"

namespace shared {

// The binary form of any record or message. A failure is an internal error.
template <class T>
std::vector<uint8_t> encode(const T& value) {
  try {
    return codec::encode_binary(value);
  } catch (const Panic&) {
    throw;
  } catch (const std::exception& e) {
    panic(std::string("encoding plain data records that have no size limit cannot fail: ") + e.what());
  }
}

// The binary decoder: trailing bytes are ignored, nothing partial is returned.
template <class T>
Result<T, codec::DecodeError> decode(std::span<const uint8_t> bytes) {
  return codec::decode_binary<T>(bytes);
}

}  // namespace shared
