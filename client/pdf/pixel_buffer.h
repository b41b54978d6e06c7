#pragma once
// Allocator for page images; resizing does not clear the new bytes. Large blocks are kept in a
// small process-wide cache when freed, so the next page renders into memory that is already
// mapped instead of faulting in fresh pages.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace client::pdf {

namespace pixel_cache {
void* take(size_t bytes);
void give(void* p, size_t bytes);
// Frees every cached block (tests, shutdown).
void clear();
size_t cached_bytes();
}  // namespace pixel_cache

template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(pixel_cache::take(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { pixel_cache::give(p, n * sizeof(T)); }
  // resize() leaves new bytes unset: the renderer clears every page itself.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const PixelAllocator<U>&) const {
    return true;
  }
};

using PixelBytes = std::vector<uint8_t, PixelAllocator<uint8_t>>;

}  // namespace client::pdf
