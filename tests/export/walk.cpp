/*
 * Copies what PDFium reports about a PDF into plain structs, so the result holds values and no
 * library handles. Opening the document, then each page in order, feeds one list of objects per
 * page, in PDFium's own object order. A failure ends the walk early with a message in the error
 * field, and pages already read stay in the result. The second function turns the UTF-16 text
 * gathered here into UTF-8.
 */
#include "walk.h"

namespace export_test {

namespace c = platform::pdfium::c;

Walked walk(std::span<const uint8_t> pdf) {
  Walked w;
  auto lib = platform::pdfium::bind_pdfium();
  if (!lib) {
    w.error = lib.error().description;
    return w;
  }
  const auto& api = (*lib)->api();
  auto doc = (*lib)->open(pdf);
  if (!doc) {
    w.error = doc.error().description();
    return w;
  }
  for (int i = 0; i < doc->page_count(); ++i) {
    auto page = (*lib)->load_page(*doc, i);
    if (!page) {
      w.error = "page did not load";
      return w;
    }
    // Nothing returns between this push and the one into pages below, so both lists keep the same
    // length and index i means the same page in each.
    w.sizes.push_back({page.width(), page.height()});
    // Text extraction below needs this text page as well as the object, so it stays open until the
    // object loop ends.
    c::FPDF_TEXTPAGE tp = api.FPDFText_LoadPage(page.handle());
    std::vector<Obj> objs;
    for (int k = 0; k < api.FPDFPage_CountObjects(page.handle()); ++k) {
      c::FPDF_PAGEOBJECT o = api.FPDFPage_GetObject(page.handle(), k);
      Obj r;
      r.type = api.FPDFPageObj_GetType(o);
      unsigned cr, cg, cb, ca;
      // The four locals are set only when the call succeeds; on failure the optional stays empty,
      // which keeps "no colour" apart from black.
      if (api.FPDFPageObj_GetStrokeColor(o, &cr, &cg, &cb, &ca)) r.stroke = std::array<unsigned, 4>{cr, cg, cb, ca};
      if (api.FPDFPageObj_GetFillColor(o, &cr, &cg, &cb, &ca)) r.fill = std::array<unsigned, 4>{cr, cg, cb, ca};
      api.FPDFPageObj_GetStrokeWidth(o, &r.stroke_width);
      c::FS_MATRIX m{};
      if (api.FPDFPageObj_GetMatrix(o, &m)) r.matrix = {m.a, m.b, m.c, m.d, m.e, m.f};
      r.has_bounds = api.FPDFPageObj_GetBounds(o, &r.bounds[0], &r.bounds[1], &r.bounds[2], &r.bounds[3]) != 0;
      if (r.type == c::kObjPath) {
        int mode = -1;
        c::FPDF_BOOL stroke = 0;
        // If this fails, fill_mode keeps its -1 and stroked stays false.
        if (api.FPDFPath_GetDrawMode(o, &mode, &stroke)) {
          r.fill_mode = mode;
          r.stroked = stroke != 0;
        }
        for (int s = 0; s < api.FPDFPath_CountSegments(o); ++s) {
          c::FPDF_PATHSEGMENT seg = api.FPDFPath_GetPathSegment(o, s);
          Seg g;
          g.type = api.FPDFPathSegment_GetType(seg);
          api.FPDFPathSegment_GetPoint(seg, &g.x, &g.y);
          g.close = api.FPDFPathSegment_GetClose(seg) != 0;
          r.segs.push_back(g);
        }
      } else if (r.type == c::kObjText) {
        api.FPDFTextObj_GetFontSize(o, &r.font_size);
        if (c::FPDF_FONT f = api.FPDFTextObj_GetFont(o)) {
          char name[256] = {};
          size_t n = api.FPDFFont_GetBaseFontName(f, name, sizeof name);
          // The returned length counts the closing NUL, so n - 1 leaves it out of the string.
          if (n > 0) r.font = std::string(name, n - 1);
        }
        // The first call, without a buffer, only asks for the size in bytes, terminator included.
        // "Ab" gives 6, so buf holds 3 units and the loop copies 2; an empty text gives 2 and
        // copies none.
        unsigned long n = api.FPDFTextObj_GetText(o, tp, nullptr, 0);
        if (n >= 2) {
          std::vector<unsigned short> buf(n / 2);
          api.FPDFTextObj_GetText(o, tp, buf.data(), n);
          for (size_t q = 0; q + 1 < buf.size(); ++q) r.text.push_back(static_cast<char16_t>(buf[q]));
          // The text page adds and drops blanks around objects: compare without them.
          while (!r.text.empty() && r.text.back() == u' ') r.text.pop_back();
          while (!r.text.empty() && r.text.front() == u' ') r.text.erase(r.text.begin());
        }
      }
      objs.push_back(std::move(r));
    }
    if (tp) api.FPDFText_ClosePage(tp);
    w.pages.push_back(std::move(objs));
  }
  return w;
}

std::string utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    // Joins a surrogate pair and steps past its second unit: D834 DD10 gives 0x10000 + 0xD000 +
    // 0x110 = 0x1D110.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size()) cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // The lead byte carries the top bits and each later byte six more: U+00BD becomes C2 BD.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Only joined pairs reach this branch, since a single unit is below 0x10000: U+1D110 becomes
      // F0 9D 84 90.
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace export_test
