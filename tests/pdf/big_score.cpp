/*
 * Builds PDF fixtures in memory as content-stream text and returns their bytes. Both public
 * builders follow the same path: reserve the page tree, add the shared font resources, add the
 * compressed music streams, add the pages that refer to them, then let the common last step write
 * the tree and catalog. The music text depends only on its variant number, so equal arguments give
 * equal drawing. Failures of compression or writing surface as std::runtime_error.
 */
#include "tests/pdf/big_score.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "shared/pdf/pdf_writer.h"

namespace fixtures {
using namespace shared::pdf;

namespace {

// Pages beyond this many reuse earlier streams, so a long document grows only by its small
// per-page objects.
constexpr int kVariants = 6;

// Appends one operand with two decimals and a trailing space, so the next operand or operator can
// follow directly. The value must print in under 32 characters, because n is the full printed
// length, not a clipped one.
void num(std::string& out, float v) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%.2f ", v);
  out.append(buf, size_t(n));
}

// One system after another down the page: 16 staves of 48 notes, their beams, ledger lines and
// a syllable and a finger number under every note.
std::string music(int variant) {
  // One buffer is reserved up front, as the loops below append thousands of short pieces.
  std::string c;
  c.reserve(400000);
  c += "0 g 0.5 w\n";
  static const char* syllables[] = {"la", "mi", "do", "re", "sol", "fa", "ti", "ah"};
  for (int staff = 0; staff < 16; ++staff) {
    // Staves step down 42 pt, from 700 for the first to 70 for the sixteenth.
    const float top = 700.f - staff * 42.f;
    for (int line = 0; line < 5; ++line) {
      num(c, 40), num(c, top - line * 5.f), c += "m ", num(c, 572), num(c, top - line * 5.f), c += "l S\n";
    }
    for (int note = 0; note < 48; ++note) {
      const float x = 56.f + note * 10.8f;
      // The remainder spreads heads over 11 heights, from top to top - 25. Staff 1, note 3,
      // variant 2 gives 32 % 11 = 10, so y = 658 - 25 = 633. The six variants shift the pattern by
      // different remainders, so their pages differ.
      const float y = top - static_cast<float>((note * 5 + staff * 3 + variant * 7) % 11) * 2.5f;
      // The head: four Bézier quarters; the stem; every fourth note a ledger line.
      num(c, x + 3), num(c, y), c += "m ";
      num(c, x + 3), num(c, y + 1.7f), num(c, x + 1.7f), num(c, y + 2.3f), num(c, x), num(c, y + 2.3f), c += "c ";
      num(c, x - 1.7f), num(c, y + 2.3f), num(c, x - 3), num(c, y + 1.7f), num(c, x - 3), num(c, y), c += "c ";
      num(c, x - 3), num(c, y - 1.7f), num(c, x - 1.7f), num(c, y - 2.3f), num(c, x), num(c, y - 2.3f), c += "c ";
      num(c, x + 1.7f), num(c, y - 2.3f), num(c, x + 3), num(c, y - 1.7f), num(c, x + 3), num(c, y), c += "c f\n";
      num(c, x + 2.7f), num(c, y), c += "m ", num(c, x + 2.7f), num(c, y + 14), c += "l S\n";
      if (note % 4 == 0) {
        num(c, x - 5), num(c, top + 5), c += "m ", num(c, x + 5), num(c, top + 5), c += "l S\n";
        // A beam over four stems.
        num(c, x + 2.7f), num(c, y + 14), c += "m ", num(c, x + 35.1f), num(c, y + 15), c += "l ";
        num(c, x + 35.1f), num(c, y + 17), c += "l ", num(c, x + 2.7f), num(c, y + 16), c += "l h f\n";
      }
    }
    c += "BT /F1 5 Tf\n";
    for (int note = 0; note < 48; ++note) {
      const float x = 54.f + note * 10.8f;
      // Tm replaces the text matrix instead of adding to it, so each run is placed absolutely,
      // whatever the width of the one before.
      c += "1 0 0 1 ", num(c, x), num(c, top - 30), c += "Tm (";
      c += syllables[(note + staff + variant) % 8];
      c += ") Tj 1 0 0 1 ", num(c, x + 1), num(c, top + 8), c += "Tm (";
      // The remainder is 0 to 4, which gives the digits 1 to 5.
      c += char('1' + (note + variant) % 5);
      c += ") Tj\n";
    }
    c += "ET\n";
  }
  return c;
}

Stream compressed(const std::string& text) {
  Stream s;
  auto z = zlib_compress(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 1);
  if (!z) throw std::runtime_error(z.error());
  s.data = std::move(*z);
  // The data is zlib output, and a reader inflates it only because this entry says so.
  s.dict.set("Filter", name("FlateDecode"));
  return s;
}

// The one font of every page's text, as the pages' resources.
Ref score_resources(Document& doc) {
  Dict font;
  font.set("Type", name("Font")).set("Subtype", name("Type1")).set("BaseFont", name("Helvetica"))
      .set("Encoding", name("WinAnsiEncoding"));
  // Added as an object of its own, so the resources hold a reference and the pages share one font.
  const Ref font_ref = doc.add(std::move(font));
  Dict fonts;
  fonts.set("F1", font_ref);
  Dict res;
  res.set("Font", std::move(fonts));
  return doc.add(std::move(res));
}

// The page tree of `kids` at `tree`, the catalog, and the file's bytes.
std::vector<uint8_t> finish(Document& doc, Ref tree, Array kids) {
  Dict tree_dict;
  // Taken before kids is moved into the dictionary, after which its size could no longer be relied
  // on.
  const auto count = static_cast<int64_t>(kids.size());
  tree_dict.set("Type", name("Pages")).set("Kids", std::move(kids)).set("Count", count);
  doc.set(tree, std::move(tree_dict));
  Dict catalog;
  catalog.set("Type", name("Catalog")).set("Pages", tree);
  doc.set_root(doc.add(std::move(catalog)));
  auto bytes = doc.write();
  if (!bytes) throw std::runtime_error(bytes.error());
  return *bytes;
}

}  // namespace

// Music coordinates are fixed for Letter, so width and height move only the page box, the right
// and top squares, the index cells and the title.
std::vector<uint8_t> big_score_pdf(int pages, int width, int height) {
  Document doc("1.7");
  // Each page names the tree as its Parent, so its reference must exist before the tree's contents
  // are known.
  Ref tree = doc.reserve();
  const Ref res_ref = score_resources(doc);
  std::vector<Ref> variants;
  for (int v = 0; v < kVariants; ++v) variants.push_back(doc.add(compressed(music(v))));
  Array kids;
  for (int i = 0; i < pages; ++i) {
    const std::string right = std::to_string(width - 40), top = std::to_string(height - 40);
    std::string own = "0 g 0 " + top + " 40 40 re f " + right + " " + top + " 40 40 re f 0 0 40 40 re f " + right +
                      " 0 40 40 re f\n";
    // Page index 5 (binary 101) paints the cells at x = 50 and x = 66. Ten bits tell apart indexes
    // 0 to 1023; the title below counts from 1 instead.
    for (int b = 0; b < 10; ++b)
      if ((i >> b) & 1) own += std::to_string(50 + 8 * b) + " " + std::to_string(height - 32) + " 8 8 re f\n";
    own += "BT /F1 12 Tf 1 0 0 1 260 " + std::to_string(height - 56) + " Tm (Etude " + std::to_string(i + 1) +
           ") Tj ET\n";
    Stream s;
    s.data.assign(own.begin(), own.end());
    const Ref own_ref = doc.add(std::move(s));
    Dict page;
    // The streams of a Contents array run in order as one, so the page's own marks are painted
    // over the music. Page 7 (i = 6) gets variant 0 again.
    page.set("Type", name("Page")).set("Parent", tree).set("MediaBox", Array{0, 0, width, height})
        .set("Resources", res_ref).set("Contents", Array{variants[size_t(i % kVariants)], own_ref});
    kids.push_back(doc.add(std::move(page)));
  }
  return finish(doc, tree, std::move(kids));
}

// Each band is three streams: a scaling prefix, the music and a restore. With zero bands only the
// title is drawn.
std::vector<uint8_t> dense_score_pdf(int bands) {
  Document doc("1.7");
  Ref tree = doc.reserve();
  const Ref res_ref = score_resources(doc);
  auto plain = [&](const std::string& text) {
    Stream s;
    s.data.assign(text.begin(), text.end());
    return doc.add(std::move(s));
  };
  Array contents;
  // The lower bound of 1 avoids dividing by zero.
  const float share = 1.0f / float(std::max(bands, 1));
  for (int b = 0; b < bands; ++b) {
    std::string open = "q 1 0 0 ";
    // Only the height is scaled. With three bands the offsets are 528, 264 and 0, so band 0 sits
    // at the top.
    num(open, share), open += "0 ", num(open, 792.f * share * float(bands - 1 - b)), open += "cm\n";
    contents.push_back(plain(open));
    contents.push_back(doc.add(compressed(music(b % kVariants))));
    // Without this restore the next band's matrix would multiply onto this one, and the title
    // would be squeezed too.
    contents.push_back(plain("Q\n"));
  }
  contents.push_back(plain("BT /F1 12 Tf 1 0 0 1 240 770 Tm (Full score) Tj ET\n"));
  Dict page;
  page.set("Type", name("Page")).set("Parent", tree).set("MediaBox", Array{0, 0, 612, 792}).set("Resources", res_ref)
      .set("Contents", std::move(contents));
  Array kids;
  kids.push_back(doc.add(std::move(page)));
  return finish(doc, tree, std::move(kids));
}

}  // namespace fixtures
