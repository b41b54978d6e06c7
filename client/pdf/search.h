#pragma once
// Page text search: every occurrence of a query with its rectangles as page fractions.
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdfium/pdfium.h"
#include "shared/channel.h"
#include "shared/result.h"

namespace client::pdf {

struct SearchMatch {
  // x0, y0, x1, y1 as fractions of the page, origin top-left, y downwards.
  std::vector<std::array<float, 4>> rects;
  size_t page_index = 0;
  bool operator==(const SearchMatch&) const = default;
};

using SearchResult = shared::Result<std::vector<SearchMatch>, std::string>;

// How the search binds PDFium; tests replace it.
using SearchBinder = std::function<shared::Result<platform::pdfium::Bound, platform::pdfium::BindError>()>;

SearchResult perform_search(std::span<const uint8_t> bytes, std::string_view query);
SearchResult perform_search(std::span<const uint8_t> bytes, std::string_view query, const SearchBinder& bind);
// The same, asking `keep_going` before every page: false stops the search there (what it found
// so far is returned, and nobody reads it).
SearchResult perform_search(std::span<const uint8_t> bytes, std::string_view query, const SearchBinder& bind,
                            const std::function<bool()>& keep_going);

// UTF-8 → NUL-terminated UTF-16LE code units (bad bytes become U+FFFD).
std::vector<unsigned short> to_utf16z(std::string_view utf8);

// Starts the search thread; it sends its one result and ends (no repaint request). The bytes are
// shared, never copied; once the receiver is gone the search stops at its next page.
void spawn_search(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string query,
                  shared::Sender<SearchResult> tx);
void spawn_search(std::vector<uint8_t> bytes, std::string query, shared::Sender<SearchResult> tx);

}  // namespace client::pdf
