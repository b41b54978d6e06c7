#include "client/pdf/pixel_buffer.h"
#include "client/pdf/pixel_cache.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "shared/sys/heap.h"

namespace client::pdf::pixel_cache {
namespace {

constexpr size_t kMinCached = size_t{1} << 20;     // smaller blocks go straight to malloc
constexpr size_t kMaxCachedBytes = size_t{96} << 20;
constexpr size_t kMaxBlocks = 8;

struct Block {
  void* p;
  size_t bytes;
};

struct Cache {
  std::mutex mu;
  std::vector<Block> blocks;  // oldest first
  size_t total = 0;
  int holders = 0;
};

Cache& cache() {
  static Cache* c = new Cache;  // never destroyed: blocks may be freed during exit
  return *c;
}

void* map_block(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// A large block's pages go back a few megabytes at a time before its mapping goes: unmapping it
// whole at once stalls the other threads (the frame, the renderer) while the kernel frees it.
constexpr size_t kReleaseStep = size_t{4} << 20;

void unmap_block(void* p, size_t bytes) {
  for (size_t at = 0; bytes > kReleaseStep && at < bytes; at += kReleaseStep)
    ::madvise(static_cast<char*>(p) + at, std::min(kReleaseStep, bytes - at), MADV_DONTNEED);
  ::munmap(p, bytes);
}

void free_block(void* p, size_t bytes) {
  if (bytes >= kMinCached) unmap_block(p, bytes);
  else std::free(p);
}

}  // namespace

void* take(size_t bytes) {
  if (bytes < kMinCached) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  Cache& c = cache();
  {
    std::lock_guard lk(c.mu);
    for (size_t i = c.blocks.size(); i-- > 0;) {
      if (c.blocks[i].bytes == bytes) {
        void* p = c.blocks[i].p;
        c.total -= bytes;
        c.blocks.erase(c.blocks.begin() + static_cast<long>(i));
        return p;
      }
    }
  }
  void* p = map_block(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

void give(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kMinCached || bytes > kMaxCachedBytes) {
    free_block(p, bytes);
    return;
  }
  Cache& c = cache();
  std::vector<Block> evicted;
  {
    std::lock_guard lk(c.mu);
    if (c.holders == 0) {
      evicted.push_back({p, bytes});  // no stream left to reuse it
    } else {
      c.blocks.push_back({p, bytes});
      c.total += bytes;
    }
    while (c.blocks.size() > kMaxBlocks || c.total > kMaxCachedBytes) {
      evicted.push_back(c.blocks.front());
      c.total -= c.blocks.front().bytes;
      c.blocks.erase(c.blocks.begin());
    }
  }
  for (auto& e : evicted) unmap_block(e.p, e.bytes);
}

void clear() {
  Cache& c = cache();
  std::vector<Block> all;
  {
    std::lock_guard lk(c.mu);
    all.swap(c.blocks);
    c.total = 0;
  }
  for (auto& b : all) unmap_block(b.p, b.bytes);
}

size_t cached_bytes() {
  Cache& c = cache();
  std::lock_guard lk(c.mu);
  return c.total;
}

Holder::Holder() {
  Cache& c = cache();
  std::lock_guard lk(c.mu);
  ++c.holders;
}

Holder::~Holder() {
  Cache& c = cache();
  {
    std::lock_guard lk(c.mu);
    if (--c.holders > 0) return;
  }
  // The last stream ended: what it and the streams before it freed goes back to the system.
  clear();
  shared::sys::give_back_free_heap();
}

}  // namespace client::pdf::pixel_cache
