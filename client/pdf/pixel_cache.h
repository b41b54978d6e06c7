#pragma once
// Who the page-buffer cache (pixel_buffer.h) keeps its blocks for. Its blocks are mapped on their
// own, so freeing one gives its memory back at once, whichever thread's heap it would have come
// from. Freed blocks are kept only while a page stream holds the cache: when the last holder
// goes, the cache is emptied and the heap's free pages go back to the system, and a block freed
// with no holder left is unmapped at once.

namespace client::pdf::pixel_cache {

// Held by each page stream from its start to its end.
class Holder {
 public:
  Holder();
  ~Holder();
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
};

}  // namespace client::pdf::pixel_cache
