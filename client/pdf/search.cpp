/*
 * Finds a query in a PDF page by page with PDFium and turns each hit into rectangles in fractions
 * of the page as displayed. The shorter perform_search overloads forward to the one taking
 * keep_going, which checks the query, binds the library, opens the document and walks its pages.
 * spawn_search runs that on a detached thread and sends the result through a channel. Cancelling
 * goes through keep_going alone, and a cancelled search still returns success with what it has.
 */
#include "client/pdf/search.h"

#include "client/pdf/worker_gate.h"

#include <algorithm>
#include <thread>

#include "shared/panic.h"
#include "shared/pdf/trim.h"
#include "shared/sys/env.h"

namespace client::pdf {
namespace pf = platform::pdfium;

// A sequence that fails to decode yields one U+FFFD and advances a single byte, so C3 41 becomes
// U+FFFD and 'A'. One unit reserved per byte is enough, as even four bytes make only two units.
std::vector<unsigned short> to_utf16z(std::string_view s) {
  std::vector<unsigned short> out;
  out.reserve(s.size() + 1);
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    // 0 marks a byte that cannot start a sequence: a stray continuation byte, or F8 and above.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n && i + n <= s.size()) {
      uint32_t v = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
      bool ok = true;
      for (size_t k = 1; k < n && ok; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        ok = (c & 0xC0) == 0x80;
        v = (v << 6) | (c & 0x3Fu);
      }
      if (ok && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
        i += n;
      } else {
        ++i;
      }
    } else {
      ++i;
    }
    if (cp >= 0x10000) {
      // A surrogate pair carries 20 bits, ten in each half: U+1F600 leaves 0xF600, giving D83D
      // DE00.
      cp -= 0x10000;
      out.push_back(static_cast<unsigned short>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<unsigned short>(cp));
    }
  }
  out.push_back(0);
  return out;
}

namespace {
// A rectangle in top-left page fractions of the unturned page, seen on the page turned
// clockwise by `turns` quarter turns.
std::array<float, 4> turn_rect(const std::array<float, 4>& q, int turns) {
  // Corners are swapped as well as turned, so x0 <= x1 and y0 <= y1 still hold: {0.1, 0.2, 0.3,
  // 0.4} at one turn becomes {0.6, 0.1, 0.8, 0.3}.
  const float u0 = q[0], v0 = q[1], u1 = q[2], v1 = q[3];
  switch (turns) {
    case 1: return {1 - v1, u0, 1 - v0, u1};
    case 2: return {1 - u1, 1 - v1, 1 - u0, 1 - v0};
    case 3: return {v0, 1 - u1, v1, 1 - u0};
    default: return q;
  }
}
}  // namespace

SearchResult perform_search(std::span<const uint8_t> bytes, std::string_view query) {
  return perform_search(bytes, query, [] { return pf::bind_pdfium_system_first(); });
}

SearchResult perform_search(std::span<const uint8_t> bytes, std::string_view query, const SearchBinder& bind) {
  return perform_search(bytes, query, bind, [] { return true; });
}

SearchResult perform_search(std::span<const uint8_t> bytes, std::string_view query, const SearchBinder& bind,
                            const std::function<bool()>& keep_going) {
  std::vector<SearchMatch> matches;
  // Trimming serves this test alone; the query is searched with its outer spaces.
  if (shared::pdf::trim_unicode(query).empty()) return matches;
  // Any value that is valid text, the empty one included, skips the library.
  if (auto skip = shared::sys::env_var("SKIP_PDFIUM"); skip && pf::utf8_lossy(*skip) == *skip) return matches;

  if (!keep_going()) return matches;  // superseded before it began: the library is not even bound
  auto bound = bind();
  if (!bound) return shared::fail("Failed to bind to pdfium: " + bound.error().description);
  // Superseded while waiting for the library: stop before paying for the document's load.
  if (!keep_going()) return matches;
  const pf::Library& lib = **bound;
  const pf::Api& api = lib.api();
  auto doc = lib.open(bytes);
  if (!doc) return shared::fail("Failed to load PDF: " + doc.error().description());

  const auto what = to_utf16z(query);
  const int count = doc->page_count();
  for (int index = 0; index < count && keep_going(); ++index) {
    pf::Page page = lib.load_page(*doc, index);
    // A page that fails to load ends the search with the matches so far, while one without a
    // usable size is only skipped.
    if (!page) break;
    const float w = page.width(), h = page.height();
    // Written as a negation so NaN is skipped too; both values are divisors below.
    if (!(w > 0) || !(h > 0)) continue;
    // Text rectangles come in the unturned page's space; width and height are the turned page's.
    const int turns = api.FPDFPage_GetRotation(page.handle()) & 3;
    // A page shown as 842 × 595 after a quarter turn is 595 × 842 unturned.
    const float uw = (turns & 1) ? h : w, uh = (turns & 1) ? w : h;
    // They are user-space coordinates, while the page starts at its box's corner: a box of
    // /CropBox [60 80 ...] starts at (60, 80), not (0, 0).
    float box_left = 0, box_top = uh;
    if (platform::pdfium::c::FS_RECTF box{}; api.FPDF_GetPageBoundingBox(page.handle(), &box)) {
      box_left = std::min(box.left, box.right);
      box_top = std::max(box.top, box.bottom);
    }
    {
      auto* text = api.FPDFText_LoadPage(page.handle());
      if (!text) continue;
      auto* find = api.FPDFText_FindStart(text, what.data(), 0, 0);
      if (find) {
        while (api.FPDFText_FindNext(find)) {
          const int start = api.FPDFText_GetSchResultIndex(find);
          const int n = api.FPDFText_GetSchCount(find);
          // This call also builds the rectangle list that FPDFText_GetRect indexes, so it must
          // come first for each match.
          const int rects = api.FPDFText_CountRects(text, start, n);
          SearchMatch m;
          m.page_index = static_cast<size_t>(index);
          for (int r = 0; r < rects; ++r) {
            double left, top, right, bottom;
            if (!api.FPDFText_GetRect(text, r, &left, &top, &right, &bottom)) continue;
            const float l = static_cast<float>(left), t = static_cast<float>(top);
            const float rt = static_cast<float>(right), b = static_cast<float>(bottom);
            // PDF y grows upwards, hence the subtraction from box_top. With box_left 60, box_top
            // 780 and a 500 × 700 page, text from (110, 696) to (160, 710) gives {0.1, 0.1, 0.2,
            // 0.12}.
            std::array<float, 4> q{(std::min(l, rt) - box_left) / uw, (box_top - std::max(t, b)) / uh,
                                   (std::max(l, rt) - box_left) / uw, (box_top - std::min(t, b)) / uh};
            m.rects.push_back(turn_rect(q, turns));
          }
          // A hit with no rectangle has nothing to show and is dropped.
          if (!m.rects.empty()) matches.push_back(std::move(m));
        }
        api.FPDFText_FindClose(find);
      }
      api.FPDFText_ClosePage(text);
    }
  }
  return matches;
}

void spawn_search(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string query,
                  shared::Sender<SearchResult> tx) {
  // The closure owns all the thread uses, since the caller may return before it runs.
  std::thread([ticket = std::make_shared<WorkerTicket>(), bytes = std::move(bytes), query = std::move(query), tx = std::move(tx)] {
    shared::run_guarded([&] {
      const std::span<const uint8_t> view = bytes ? std::span<const uint8_t>(*bytes) : std::span<const uint8_t>();
      auto r = perform_search(view, query, [] { return pf::bind_pdfium_system_first(); },
                              [&] { return tx.connected() && !workers_stopping(); });
      tx.send(std::move(r));
    });
  }).detach();
}

void spawn_search(std::vector<uint8_t> bytes, std::string query, shared::Sender<SearchResult> tx) {
  spawn_search(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), std::move(query), std::move(tx));
}

}  // namespace client::pdf
