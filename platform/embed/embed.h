// Bytes linked into the executable by cantelior_embed() (cmake/embed.cmake).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// Declares the symbols of one embedded file; use at namespace scope.
#define CANTELIOR_EMBED_DECLARE(NAME)                            \
  extern "C" const std::uint8_t cantelior_embed_##NAME##_begin[]; \
  extern "C" const std::uint8_t cantelior_embed_##NAME##_end[];

// The bytes of one embedded file (declared with CANTELIOR_EMBED_DECLARE). The final NUL is not counted.
#define CANTELIOR_EMBED(NAME)                                                           \
  std::span<const std::uint8_t>(cantelior_embed_##NAME##_begin,                          \
                                static_cast<std::size_t>(cantelior_embed_##NAME##_end - \
                                                         cantelior_embed_##NAME##_begin))
