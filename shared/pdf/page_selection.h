#pragma once
// The page-list syntax of the add-pages dialog: "all", or 1-based numbers and ranges separated by commas.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/result.h"

namespace shared::pdf {

struct SelectionError {
  enum class Kind { NothingEntered, NotANumber, PageZero, PastEnd, Backwards };
  Kind kind = Kind::NothingEntered;
  std::string item;      // NotANumber: the trimmed item
  uint64_t page = 0;     // PastEnd: the number as written
  uint64_t count = 0;    // PastEnd: the page count
  uint64_t first = 0;    // Backwards: first page number (1-based)
  uint64_t last = 0;     // Backwards: last page number (1-based)

  std::string message() const;
  bool operator==(const SelectionError&) const = default;
};

// The 0-based page indices in the order written, duplicates kept.
Result<std::vector<size_t>, SelectionError> parse_page_selection(std::string_view text, size_t count);

// One 1-based page number → its 0-based index.
Result<size_t, SelectionError> parse_one(std::string_view item, size_t count);

}  // namespace shared::pdf
