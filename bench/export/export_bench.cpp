// Export to PDF of a 200-page score carrying 20,000 marks of every kind, against a bare PDFium
// loop that adds the very objects the export made (read back from its output once, before
// timing): same fonts, each page loaded and its content regenerated once, saved and written the
// same way. Both sides start with PDFium bound and initialised.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "../../tests/pdf/fixtures.h"
#include "client/export/canvas.h"
#include "client/export/export_pdf.h"
#include "client/sidecar/kinds.h"
#include "shared/sys/atomic_write.h"
#include "walk.h"

namespace {

namespace pe = client::pdf_export;
namespace pf = platform::pdfium;
namespace c = platform::pdfium::c;
namespace sc = client::sidecar;
using shared::model::PagePoint;

constexpr int kPages = 200;
constexpr size_t kMarks = 20000;

// Fills one record of whichever kind T is. Each requires test is settled at compile time, so a
// field is set only on kinds that have it. Positions walk a grid of 11 columns by 20 rows: i = 25
// gives column 3 and row 2, so x = 0.31 and y = 0.16. The largest start is 0.8, 0.84, which keeps
// line ends and point runs below 1.
template <class T>
T make(size_t i, uint16_t page) {
  T r{};
  r.id = "m-" + std::to_string(i);
  r.author = "ana";
  r.page_index = page;
  const float x = 0.1f + 0.07f * float(i % 11), y = 0.08f + 0.04f * float((i / 11) % 20);
  if constexpr (requires { r.pos.x; }) r.pos = {x, y};
  if constexpr (requires { r.start.x; }) {
    r.start = {x, y};
    r.end = {x + 0.1f, y + 0.02f};
  }
  if constexpr (requires { r.points; })
    for (int k = 0; k < 16; ++k) r.points.push_back({x + 0.004f * float(k), y + 0.002f * float(k % 4)});
  if constexpr (requires { r.color.a; }) r.color = {180, 30, 40, 255};
  if constexpr (requires { r.size; }) r.size = 18;
  if constexpr (requires { r.thickness; }) r.thickness = 2;
  if constexpr (requires { r.text; }) r.text = "dolce";
  return r;
}

// 20,000 marks, the kinds in turn, spread over the pages.
sc::SidecarState marks() {
  sc::SidecarState s;
  size_t n = 0;
  while (n < kMarks) {
    sc::for_each_kind([&](auto k, std::string_view, auto member) {
      // This return leaves only the lambda, not the walk over the kinds. Without it the last round
      // would run past kMarks, because the while condition is tested only between rounds.
      if (n >= kMarks) return;
      using T = sc::RecordOf<decltype(k)::value>;
      // Page n % 200 gives every page exactly 100 of the 20,000 marks.
      T r = make<T>(n, uint16_t(n % kPages));
      (s.*member).emplace(r.id, std::move(r));
      ++n;
    });
  }
  return s;
}

struct Fixture {
  std::vector<uint8_t> score = fixtures::score_pdf(kPages);
  sc::SidecarState state = marks();
  std::string dir = fixtures::temp_dir();
  export_test::Walked objects;
  std::vector<std::vector<std::vector<uint32_t>>> codes;  // glyph ids of each CID text object
  size_t count = 0;

  // Exports once, walks the result and the source, and keeps what the export added, in the form
  // the bare loop replays. A failed export throws, since there would be nothing to compare
  // against.
  Fixture() {
    const std::string out = dir + "/warm.pdf";
    auto done = pe::export_pdf(score, state, out, 1.0f);
    if (!done) throw std::runtime_error(done.error().text);
    const auto bytes = fixtures::read_file(out);
    // The score's own objects are not the export's: walk the source too and keep the rest.
    const auto mine = export_test::walk(bytes), theirs = export_test::walk(score);
    objects.sizes = mine.sizes;
    const auto fonts = pe::embedded_fonts();
    auto music = pe::FontFace::load(fonts.music), prop = pe::FontFace::load(fonts.proportional);
    for (size_t p = 0; p < mine.pages.size(); ++p) {
      // The export's objects are taken to follow the score's own on each page, so dropping as many
      // as the source page holds leaves the new ones. With 3 in the source and 103 in the output,
      // objects 3 to 102 stay. The min below keeps the iterator within the page if the output
      // holds fewer.
      const size_t skip = p < theirs.pages.size() ? theirs.pages[p].size() : 0;
      objects.pages.emplace_back(mine.pages[p].begin() + std::min(skip, mine.pages[p].size()), mine.pages[p].end());
      auto& page_codes = codes.emplace_back();
      for (const auto& o : objects.pages.back()) {
        // An entry is added for every object, even one that gets no glyphs, so codes[p][k] always
        // belongs to objects.pages[p][k].
        auto& cs = page_codes.emplace_back();
        ++count;
        // Only text in the embedded fonts needs glyph ids. Helvetica text is replayed from its
        // UTF-16 string, and paths have no text.
        if (o.type != 1 || o.font.find("Helvetica") != std::string::npos) continue;
        const pe::FontFace* face = o.font.find("Music") != std::string::npos ? music.get() : prop.get();
        for (size_t q = 0; q < o.text.size(); ++q) {
          char32_t cp = o.text[q];
          // Joins a surrogate pair into one code point and steps over its second half: D834 DD1E
          // becomes 0x10000 + 0xD000 + 0x11E = 0x1D11E. A high surrogate at the very end of the
          // text is looked up as it stands.
          if (cp >= 0xD800 && cp < 0xDC00 && q + 1 < o.text.size())
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(o.text[++q]) - 0xDC00);
          cs.push_back(face ? face->glyph(cp) : 0);
        }
      }
    }
  }
};

// Built on the first call and shared by both benchmarks, which call it ahead of their timed loops
// so that the warm export and the walks stay out of the figures.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ExportPdf(benchmark::State& st) {
  auto& f = fixture();
  auto lib = pf::bind_pdfium();  // initialised before timing; released for each export's own bind
  lib = {};
  for (auto _ : st) {
    auto done = pe::export_pdf(f.score, f.state, f.dir + "/export.pdf", 1.0f);
    if (!done) st.SkipWithError(done.error().text.c_str());
  }
  st.counters["objects"] = double(f.count);
}
BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond)->MinTime(3);

// Rebuilds one path from its walked segments and gives it to the page. The first segment is the
// starting point, so the loop begins at 1.
void add_path(const pf::Api& api, c::FPDF_PAGE page, const export_test::Obj& o) {
  const auto& s = o.segs;
  if (s.empty()) return;
  c::FPDF_PAGEOBJECT path = api.FPDFPageObj_CreateNewPath(s[0].x, s[0].y);
  for (size_t i = 1; i < s.size(); ++i) {
    // A curve takes three segments in a row, two control points and the end point. Moving i on by
    // 2 leaves it on the end point, so the close flag tested below is the one stored there.
    if (s[i].type == 1 && i + 2 < s.size()) {
      api.FPDFPath_BezierTo(path, s[i].x, s[i].y, s[i + 1].x, s[i + 1].y, s[i + 2].x, s[i + 2].y);
      i += 2;
    } else if (s[i].type == 2) {
      api.FPDFPath_MoveTo(path, s[i].x, s[i].y);
    } else {
      api.FPDFPath_LineTo(path, s[i].x, s[i].y);
    }
    if (s[i].close) api.FPDFPath_Close(path);
  }
  if (o.stroke) api.FPDFPageObj_SetStrokeColor(path, (*o.stroke)[0], (*o.stroke)[1], (*o.stroke)[2], (*o.stroke)[3]);
  if (o.fill) api.FPDFPageObj_SetFillColor(path, (*o.fill)[0], (*o.fill)[1], (*o.fill)[2], (*o.fill)[3]);
  api.FPDFPageObj_SetStrokeWidth(path, o.stroke_width);
  // A negative fill mode in the walked object is passed on as 0, no fill.
  api.FPDFPath_SetDrawMode(path, o.fill_mode < 0 ? 0 : o.fill_mode, o.stroked);
  // The page owns the path from here on, so it is not destroyed in this function.
  api.FPDFPage_InsertObject(page, path);
}

void BM_BarePdfiumLoop(benchmark::State& st) {
  auto& f = fixture();
  const auto fonts = pe::embedded_fonts();
  std::u16string utf16;
  for (auto _ : st) {
    // Declared outside the inner block so the saved bytes outlive the document and library, which
    // are both released before the file is written.
    std::vector<uint8_t> out;
    {
      auto lib = pf::bind_pdfium();
      const pf::Api& api = (*lib)->api();
      auto doc = (*lib)->open(f.score);
      // The final 1 loads the font as a CID font, which is why its text is set below as glyph
      // codes and not as a string.
      c::FPDF_FONT music = api.FPDFText_LoadFont(doc->handle(), fonts.music.data(), uint32_t(fonts.music.size()),
                                                 c::kFontTrueType, 1);
      c::FPDF_FONT prop = api.FPDFText_LoadFont(doc->handle(), fonts.proportional.data(),
                                                uint32_t(fonts.proportional.size()), c::kFontTrueType, 1);
      c::FPDF_FONT helvetica = api.FPDFText_LoadStandardFont(doc->handle(), "Helvetica");
      for (int i = 0; i < doc->page_count(); ++i) {
        // Pages the export added nothing to are neither loaded nor regenerated.
        if (size_t(i) >= f.objects.pages.size() || f.objects.pages[i].empty()) continue;
        c::FPDF_PAGE page = api.FPDF_LoadPage(doc->handle(), i);
        const auto& objs = f.objects.pages[i];
        for (size_t k = 0; k < objs.size(); ++k) {
          const auto& o = objs[k];
          if (o.type == 2) {
            add_path(api, page, o);
          } else if (o.type == 1) {
            const bool helv = o.font.find("Helvetica") != std::string::npos;
            // The same name tests chose the face when the glyph ids were looked up. The two must
            // agree, as an id means something only in its own font.
            c::FPDF_FONT font = helv ? helvetica : o.font.find("Music") != std::string::npos ? music : prop;
            c::FPDF_PAGEOBJECT t = api.FPDFPageObj_CreateTextObj(doc->handle(), font, o.font_size);
            if (helv) {
              // One string serves all the text objects, so its storage is reused, and c_str()
              // supplies the terminating zero that FPDFText_SetText relies on.
              utf16.assign(o.text);
              api.FPDFText_SetText(t, reinterpret_cast<c::FPDF_WIDESTRING>(utf16.c_str()));
            } else {
              const auto& cs = f.codes[i][k];
              api.FPDFText_SetCharcodes(t, cs.data(), cs.size());
            }
            if (o.fill) api.FPDFPageObj_SetFillColor(t, (*o.fill)[0], (*o.fill)[1], (*o.fill)[2], (*o.fill)[3]);
            const auto& m = o.matrix;
            // A new text object starts at the origin, and the walked matrix puts it where the
            // export had it.
            api.FPDFPageObj_Transform(t, m[0], m[1], m[2], m[3], m[4], m[5]);
            api.FPDFPage_InsertObject(page, t);
          }
        }
        // Writes the inserted objects into the page's content stream. It has to come after the
        // last insert and before the page is closed, or the saved copy would lack them.
        api.FPDFPage_GenerateContent(page);
        api.FPDF_ClosePage(page);
      }
      auto saved = (*lib)->save_copy(*doc);
      // The fonts are closed only after saving, while the document they were loaded into is still
      // open.
      for (c::FPDF_FONT font : {music, prop, helvetica})
        if (font) api.FPDFFont_Close(font);
      out = std::move(*saved);
    }
    auto wrote = shared::sys::atomic_write(f.dir + "/bare.pdf", out);
    if (!wrote) st.SkipWithError(wrote.error().c_str());
  }
  st.counters["objects"] = double(f.count);
}
BENCHMARK(BM_BarePdfiumLoop)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
