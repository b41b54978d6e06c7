/*
 * Books texture sizes by texture id, keeping used_ equal to the sum of the entries' bytes.
 */
#include "client/ui/page_budget.h"

namespace client::ui {

void PageTextureBudget::add(uint64_t id, size_t page, uint64_t bytes, bool reduced) {
  if (!id) return;
  // Adding an id again replaces its entry: 100 bytes, then 60, leaves 60.
  remove(id);
  entries_[id] = Entry{page, bytes, reduced};
  used_ += bytes;
}

void PageTextureBudget::remove(uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  used_ -= it->second.bytes;
  entries_.erase(it);
}

bool PageTextureBudget::is_reduced(uint64_t id) const {
  auto it = entries_.find(id);
  return it != entries_.end() && it->second.reduced;
}

}  // namespace client::ui
