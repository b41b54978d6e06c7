#include "client/pdf/pixel_buffer.h"

#include <cstdlib>
#include <mutex>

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
};

Cache& cache() {
  static Cache* c = new Cache;  // never destroyed: blocks may be freed during exit
  return *c;
}

}  // namespace

void* take(size_t bytes) {
  if (bytes >= kMinCached) {
    Cache& c = cache();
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
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void give(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kMinCached || bytes > kMaxCachedBytes) {
    std::free(p);
    return;
  }
  Cache& c = cache();
  std::vector<void*> evicted;
  {
    std::lock_guard lk(c.mu);
    c.blocks.push_back({p, bytes});
    c.total += bytes;
    while (c.blocks.size() > kMaxBlocks || c.total > kMaxCachedBytes) {
      evicted.push_back(c.blocks.front().p);
      c.total -= c.blocks.front().bytes;
      c.blocks.erase(c.blocks.begin());
    }
  }
  for (void* e : evicted) std::free(e);
}

void clear() {
  Cache& c = cache();
  std::vector<Block> all;
  {
    std::lock_guard lk(c.mu);
    all.swap(c.blocks);
    c.total = 0;
  }
  for (auto& b : all) std::free(b.p);
}

size_t cached_bytes() {
  Cache& c = cache();
  std::lock_guard lk(c.mu);
  return c.total;
}

}  // namespace client::pdf::pixel_cache
