#pragma once
// A long engraved-looking score made with the project's own PDF writer: every page draws a few
// thousand paths (staves, note heads, stems, beams, ledger lines) and about a thousand text runs,
// from a handful of shared compressed music streams, plus a page stream of its own with black
// 40-pt corner squares and the page's 0-based index as ten 8-pt cells (bit 0 leftmost, black = 1)
// at x = 50 pt, 24 … 32 pt below the top edge. Pages are Letter (612 × 792 pt) unless sized.
#include <cstdint>
#include <vector>

namespace fixtures {

std::vector<uint8_t> big_score_pdf(int pages, int width = 612, int height = 792);
// One Letter page as dense as a full orchestral score: the music of `bands` pages stacked down it,
// each squeezed to its share of the height (16 × bands staves).
std::vector<uint8_t> dense_score_pdf(int bands = 3);

}  // namespace fixtures
