/*
 * Opens a finished PDF in PDFium and reports its page count and page sizes, or the error text that
 * stopped it.
 */
#pragma once
// Re-opens PDFs in PDFium for tests.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "platform/pdfium/pdfium.h"

namespace fixtures {

struct Reopened {
  // Stays -1 when PDFium could not be bound or the document did not open.
  int pages = -1;
  std::vector<std::array<float, 2>> sizes;
  std::string error;
};

inline Reopened reopen(std::span<const uint8_t> pdf) {
  Reopened r;
  auto lib = platform::pdfium::bind_pdfium();
  if (!lib) {
    r.error = lib.error().description;
    return r;
  }
  auto doc = (*lib)->open(pdf);
  if (!doc) {
    r.error = doc.error().description();
    return r;
  }
  r.pages = doc->page_count();
  for (int i = 0; i < r.pages; ++i) {
    auto p = (*lib)->load_page(*doc, i);
    if (!p) break;
    r.sizes.push_back({p.width(), p.height()});
  }
  return r;
}

}  // namespace fixtures
