// Where marks land in the export, read back from pdftoppm pixels: on turned pages and pages whose
// boxes do not start at 0, at any zoom, and texts where the board paints them. And which fonts
// the file embeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../harness/frame_harness.h"
#include "../pdf/fixtures.h"
#include "client/bidi/shaping.h"
#include "client/canvas/painter.h"
#include "platform/embed/fonts.h"
#include "shared/markup_metrics/markup_metrics.h"
#include "helpers.h"

namespace {

using namespace export_test;
using client::sidecar::SidecarState;
namespace m = shared::model;

// The box (raster pixels, y downward) of the pixels `is_ink` accepts; none when there are none.
struct PixelBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};
template <class Pred>
PixelBox ink_box(const Raster& r, Pred is_ink) {
  PixelBox b;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if (is_ink(r.at(x, y))) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x + 1);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}
bool blue(std::array<uint8_t, 3> p) { return p[2] > 120 && p[0] < 110 && p[1] < 110; }
bool red(std::array<uint8_t, 3> p) { return p[0] > 120 && p[1] < 110 && p[2] < 110; }

// The board's ink box of a text of size `size` at scale 1, relative to its top-left corner: the
// real font atlas of the interface measures it.
client::canvas::Rect board_text_ink(const std::string& text, float size) {
  harness::FrameHarness h;
  client::canvas::TextMetrics metrics;
  h.frame([&] { metrics = client::canvas::measure_text(text, size); });
  EXPECT_TRUE(metrics.has_ink);
  return metrics.ink;
}

SidecarState stroke_and_text(float text_size = 24, float text_x = 0.55f) {
  SidecarState s;
  m::StrokeData st;
  st.id = "s";
  st.points = {{0.1f, 0.2f}, {0.5f, 0.2f}};
  st.color = {0, 0, 220, 255};
  st.thickness = 6;
  s.strokes[st.id] = st;
  m::TextData t;
  t.id = "t";
  t.pos = {text_x, 0.6f};
  t.text = "HHH";
  t.size = text_size;
  t.color = {220, 0, 0, 255};
  s.texts[t.id] = t;
  return s;
}

// Read back from PDFium, which draws Helvetica from its own Helvetica-metric face, and from
// pdftoppm, which draws it from the face the system substitutes (Nimbus Sans where
// fonts-urw-base35 is installed): the marks sit where the board shows them, the text as tall as
// the board's and as wide as Helvetica's published widths make it. pdftoppm's text is read only
// where the substitute has Helvetica's metrics; its glyphs are placed on whole pixels.
TEST(ExportPlacement, MarksSitWhereTheBoardShowsThemOnEveryPage) {
  struct Case {
    const char* name;
    fixtures::FixturePage page;
    float shown_w, shown_h;
  };
  auto page = [](float w, float h, int rotate, std::optional<std::array<float, 4>> crop = std::nullopt,
                 std::array<float, 2> origin = {0, 0}) {
    fixtures::FixturePage p;
    p.width = w;
    p.height = h;
    p.rotate = rotate;
    p.crop_box = crop;
    p.media_origin = origin;
    return p;
  };
  const Case cases[] = {
      {"upright", page(400, 500, 0), 400, 500},
      {"rotate 90", page(400, 500, 90), 500, 400},
      {"rotate 180", page(400, 500, 180), 400, 500},
      {"rotate 270", page(400, 500, 270), 500, 400},
      {"crop box offset", page(612, 792, 0, std::array<float, 4>{100, 150, 500, 650}), 400, 500},
      {"media box offset", page(400, 500, 0, std::nullopt, {-200, 300}), 400, 500},
      {"rotate 90 and crop box offset", page(612, 792, 90, std::array<float, 4>{100, 150, 500, 650}), 500, 400},
  };
  // Helvetica's "H" (advance 722, box 76 to 646, cap height 718 thousandths of an em): "HHH"
  // inks from 0.076 to 2.090 em.
  const float ink_from = 0.076f, ink_to = 2 * 0.722f + 0.646f, cap = 0.718f;
  const bool pdftoppm_helvetica = pdftoppm_has_helvetica_metrics();
  // The large text shows a capital height that is not the board face's.
  const struct {
    float size, x;
  } texts[] = {{24, 0.55f}, {96, 0.1f}};
  for (const auto& text : texts) {
    const client::canvas::Rect board = board_text_ink("HHH", text.size);
    const float em = (board.max.y - board.min.y) / cap;
    for (const auto& c : cases) {
      for (float zoom : {1.0f, 1.31f}) {
        client::pdf_export::ExportOptions o;
        o.fonts = test_fonts();
        auto r = run_export(fixtures::make_pdf({c.page}), stroke_and_text(text.size, text.x), zoom, o);
        const std::string at =
            std::string(c.name) + " at zoom " + std::to_string(zoom) + ", size " + std::to_string(int(text.size));
        ASSERT_TRUE(r.status) << at << ": " << r.status.error().text;
        EXPECT_EQ(fixtures::qpdf_check_failure(r.bytes), std::nullopt) << at;
        for (const bool pdfium : {true, false}) {
          const std::string label = at + (pdfium ? ", PDFium" : ", pdftoppm");
          const Raster img = pdfium ? render_in_pdfium(r.bytes) : rasterise(r.bytes, 1, true);
          ASSERT_NEAR(img.width, c.shown_w, 1) << label;
          ASSERT_NEAR(img.height, c.shown_h, 1) << label;
          const float W = c.shown_w, H = c.shown_h;

          // The stroke: 6 points wide whatever the zoom, from 0.1 to 0.5 of the width at 0.2 of the height.
          const PixelBox s = ink_box(img, blue);
          ASSERT_FALSE(s.empty()) << label;
          EXPECT_NEAR(s.left, 0.1f * W, 1.5f) << label;
          EXPECT_NEAR(s.right, 0.5f * W, 1.5f) << label;
          EXPECT_NEAR(s.top, 0.2f * H - 3, 1.5f) << label;
          EXPECT_NEAR(s.bottom, 0.2f * H + 3, 1.5f) << label;

          // The text: upright, its top-left corner at the point, on the board's baseline.
          const PixelBox t = ink_box(img, red);
          ASSERT_FALSE(t.empty()) << label;
          if (!pdfium && !pdftoppm_helvetica) continue;
          const float x = text.x * W, y = 0.6f * H, near = pdfium ? 1.0f : 1.5f;
          EXPECT_NEAR(t.top, y + board.min.y, near) << label;
          EXPECT_NEAR(t.bottom, y + board.max.y, near) << label;
          EXPECT_NEAR(t.left, x + ink_from * em, near) << label;
          EXPECT_NEAR(t.right, x + ink_to * em, near) << label;
        }
      }
    }
  }
}

// Arabic and Hebrew, which Helvetica cannot show, come out in the board's faces, shaped, in the
// board's order and ending where the board ends them.
TEST(ExportPlacement, RightToLeftTextsMatchTheBoard) {
  const std::string hebrew = "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd";
  for (const std::string& text : {std::string("\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645"),
                                 std::string("\u0645\u0648\u0633\u064a\u0642\u0649"), hebrew,
                                 std::string("\u05e9\u05d9\u05e8 12")}) {
    const float size = 28;
    const std::string shaped = client::bidi::bidi_reshape(text).value_or(text);
    harness::FrameHarness h;
    client::canvas::TextMetrics board;
    h.frame([&] { board = client::canvas::measure_text(shaped, size); });
    ASSERT_TRUE(board.has_ink) << text;
    SidecarState s;
    m::TextData t;
    t.id = "t";
    t.pos = {0.3f, 0.4f};
    t.text = text;
    t.size = size;
    t.color = {220, 0, 0, 255};
    s.texts[t.id] = t;
    auto r = run_export(fixtures::make_pdf(std::vector<fixtures::FixturePage>(1)), s, 1.31f, {});
    ASSERT_TRUE(r.status) << r.status.error().text;
    EXPECT_EQ(fixtures::qpdf_check_failure(r.bytes), std::nullopt);
    const PixelBox got = ink_box(rasterise(r.bytes), red);
    ASSERT_FALSE(got.empty()) << text;
    // The board right-aligns the line at the end of the text's box.
    const float right = 0.3f * 612 + shared::markup_metrics::text_box(text, size).first;
    const float x = right - board.line.x, y = 0.4f * 792;
    EXPECT_NEAR(got.left, x + board.ink.min.x, 1.5f) << text;
    EXPECT_NEAR(got.right, x + board.ink.max.x, 1.5f) << text;
    EXPECT_NEAR(got.top, y + board.ink.min.y, 1.5f) << text;
    EXPECT_NEAR(got.bottom, y + board.ink.max.y, 1.5f) << text;
    if (text.starts_with("\u05e9")) {
      // Hebrew is unshaped: read from the rightmost run leftward, the file's runs give the text
      // back in the order it was typed.
      const auto w = walk(r.bytes);
      std::vector<std::pair<float, std::string>> runs;
      for (const auto& o : w.pages.at(0))
        if (!o.text.empty()) runs.emplace_back(o.bounds[0], utf8(o.text));
      std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      std::string read;
      for (const auto& [left, part] : runs) read += part;
      std::string want = text;
      std::erase(want, ' ');
      EXPECT_EQ(read, want) << text;
    }
  }
}

// Without a face that holds them (here the Hebrew face failed to load), letters are left out,
// never written as other characters, and the export still succeeds.
TEST(ExportPlacement, CharactersNoFaceHoldsAreLeftOut) {
  SidecarState s;
  m::TextData t;
  t.id = "t";
  t.pos = {0.3f, 0.4f};
  t.text = "\u05e9\u05dc\u05d5\u05dd";
  t.size = 28;
  t.color = {220, 0, 0, 255};
  s.texts[t.id] = t;
  client::pdf_export::ExportOptions o;
  for (auto& f : o.fonts.fallbacks)
    if (f.data.data() == platform::embed::noto_sans_hebrew().data()) f.data = {};
  auto r = run_export(fixtures::make_pdf(std::vector<fixtures::FixturePage>(1)), s, 1, o);
  ASSERT_TRUE(r.status) << r.status.error().text;
  EXPECT_TRUE(ink_box(rasterise(r.bytes), red).empty());
  const auto w = walk(r.bytes);
  for (const auto& obj : w.pages.at(0)) EXPECT_EQ(utf8(obj.text).find("\u00ff"), std::string::npos);
}

size_t count_of(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// A face enters the file only when a page uses it.
TEST(ExportPlacement, OnlyUsedFontsAreEmbedded) {
  client::pdf_export::ExportOptions o;
  o.fonts = test_fonts();
  const auto pdf = fixtures::make_pdf(std::vector<fixtures::FixturePage>(1));
  SidecarState s = stroke_and_text();
  auto plain = run_export(pdf, s, 1, o);
  ASSERT_TRUE(plain.status);
  EXPECT_EQ(count_of(qpdf_qdf(plain.bytes), "/FontFile2"), 0u);

  m::BarreData b;
  b.id = "b";
  b.start = {0.5f, 0.5f};
  b.end = {0.6f, 0.5f};
  b.label = "C.II";
  s.barres[b.id] = b;
  auto barre = run_export(pdf, s, 1, o);
  ASSERT_TRUE(barre.status);
  const std::string qdf = qpdf_qdf(barre.bytes);
  EXPECT_EQ(count_of(qdf, "/FontFile2"), 1u);
  EXPECT_NE(qdf.find("Ubuntu-Light"), std::string::npos);
  EXPECT_EQ(fixtures::qpdf_check_failure(barre.bytes), std::nullopt);
  EXPECT_LT(plain.bytes.size(), barre.bytes.size());
  EXPECT_EQ(qdf.find("Hebrew"), std::string::npos);

  // A Hebrew word brings in the Hebrew face alone.
  m::TextData t;
  t.id = "h";
  t.pos = {0.2f, 0.8f};
  t.text = "\u05e9\u05dc\u05d5\u05dd";
  t.size = 20;
  SidecarState hs;
  hs.texts[t.id] = t;
  auto hebrew = run_export(pdf, hs, 1, {});
  ASSERT_TRUE(hebrew.status);
  const std::string hqdf = qpdf_qdf(hebrew.bytes);
  EXPECT_EQ(count_of(hqdf, "/FontFile2"), 1u);
  EXPECT_NE(hqdf.find("NotoSansHebrew"), std::string::npos);
  EXPECT_EQ(fixtures::qpdf_check_failure(hebrew.bytes), std::nullopt);
}

}  // namespace

namespace {

// Glyph stamps: their ink centred on the point and as large as the board paints it, at any zoom.
TEST(ExportPlacement, GlyphStampsMatchTheBoard) {
  const m::Color ink{220, 0, 0, 255};
  const m::PagePoint at{0.4f, 0.5f};
  auto notation = [&](m::NotationSymbol symbol) {
    return [=](SidecarState& s, float size) {
      m::NotationStampData n;
      n.id = "n";
      n.pos = at;
      n.symbol = symbol;
      n.size = size;
      n.color = ink;
      s.notation_stamps[n.id] = n;
    };
  };
  const struct {
    const char* name;
    std::string glyph;
    float size;
    std::function<void(SidecarState&, float)> add;
  } cases[] = {
      {"fermata", std::string(m::as_str(m::NotationSymbol::Fermata)), 30, notation(m::NotationSymbol::Fermata)},
      {"large fermata", std::string(m::as_str(m::NotationSymbol::Fermata)), 60, notation(m::NotationSymbol::Fermata)},
      {"segno", std::string(m::as_str(m::NotationSymbol::Segno)), 30, notation(m::NotationSymbol::Segno)},
      {"trill", std::string(m::as_str(m::NotationSymbol::Trill)), 30, notation(m::NotationSymbol::Trill)},
      {"breath mark", std::string(m::as_str(m::NotationSymbol::BreathMark)), 40, notation(m::NotationSymbol::BreathMark)},
      {"flat", std::string(m::as_str(m::Accidental::Flat)), 30,
       [&](SidecarState& s, float size) {
         m::AccidentalStampData a;
         a.id = "a";
         a.pos = at;
         a.accidental = m::Accidental::Flat;
         a.size = size;
         a.color = ink;
         s.accidental_stamps[a.id] = a;
       }},
      // The music face lacks ">": it comes from the proportional face, sized as the board sizes it.
      {"accent", std::string(m::as_str(m::NotationSymbol::Accent)), 30, notation(m::NotationSymbol::Accent)},
  };
  for (const auto& c : cases) {
    harness::FrameHarness h;
    client::canvas::TextMetrics board;
    h.frame([&] { board = client::canvas::measure_text(c.glyph, c.size); });
    ASSERT_TRUE(board.has_ink) << c.name;
    SidecarState s;
    c.add(s, c.size);
    for (float zoom : {1.0f, 1.31f}) {
      auto r = run_export(fixtures::make_pdf(std::vector<fixtures::FixturePage>(1)), s, zoom, {});
      ASSERT_TRUE(r.status) << r.status.error().text;
      // Every pixel the glyph touches, as the board's box holds every pixel its bitmap covers.
      const PixelBox got = ink_box(rasterise(r.bytes), [](std::array<uint8_t, 3> p) { return p[1] < 235; });
      ASSERT_FALSE(got.empty()) << c.name;
      const float x = at.x * 612, y = at.y * 792;
      const float w = board.ink.max.x - board.ink.min.x, hgt = board.ink.max.y - board.ink.min.y;
      EXPECT_NEAR(got.left, x - w / 2, 1.5f) << c.name << " at " << zoom;
      EXPECT_NEAR(got.right, x + w / 2, 1.5f) << c.name << " at " << zoom;
      EXPECT_NEAR(got.top, y - hgt / 2, 1.5f) << c.name << " at " << zoom;
      EXPECT_NEAR(got.bottom, y + hgt / 2, 1.5f) << c.name << " at " << zoom;
    }
  }
}

}  // namespace

namespace {

// Stamps drawn in Helvetica (finger letters, string numbers, a glyph stamp's fallback without the
// music face): their ink centred on the point, as the board centres it, at any zoom.
TEST(ExportPlacement, HelveticaStampsCentreTheirInk) {
  const m::Color ink{220, 0, 0, 255};
  const m::PagePoint at{0.4f, 0.5f};
  const float size = 40;
  // One stamp in the snapshot map `map`: the shared fields, then what `set` gives it.
  auto stamp = [&](auto map, auto set) {
    return [=](SidecarState& s) {
      typename std::remove_reference_t<decltype(s.*map)>::mapped_type d;
      d.id = "s";
      d.pos = at;
      d.size = size;
      d.color = ink;
      set(d);
      (s.*map)[d.id] = d;
    };
  };
  auto vemu = [&](m::VemuFinger f) { return stamp(&SidecarState::vemu_stamps, [=](auto& d) { d.finger = f; }); };
  auto lh = [&](m::LhFinger f) { return stamp(&SidecarState::lh_stamps, [=](auto& d) { d.finger = f; }); };
  auto notation = [&](m::NotationSymbol y) {
    return stamp(&SidecarState::notation_stamps, [=](auto& d) { d.symbol = y; });
  };
  const struct {
    const char* name;
    std::function<void(SidecarState&)> add;
    bool ring = false;  // measured inside the string stamp's ring
    bool fonts = true;
  } cases[] = {
      {"p", vemu(m::VemuFinger::P)},
      {"a", vemu(m::VemuFinger::A)},
      {"X", lh(m::LhFinger::X)},
      {"string 3", stamp(&SidecarState::string_stamps, [](auto& d) { d.number = m::StringNumber::S3; }), true},
      // Without the music face, glyph stamps fall back to ASCII; some of it sits clear of the baseline.
      {"trill fallback", notation(m::NotationSymbol::Trill), false, false},
      {"tenuto fallback", notation(m::NotationSymbol::Tenuto), false, false},
      {"breath mark fallback", notation(m::NotationSymbol::BreathMark), false, false},
  };
  const float x = at.x * 612, y = at.y * 792;
  for (const auto& c : cases) {
    SidecarState s;
    c.add(s);
    for (float zoom : {1.0f, 1.31f}) {
      client::pdf_export::ExportOptions opts;
      if (!c.fonts) opts.fonts = no_fonts();
      auto r = run_export(fixtures::make_pdf(std::vector<fixtures::FixturePage>(1)), s, zoom, opts);
      ASSERT_TRUE(r.status) << r.status.error().text;
      // PDFium draws Helvetica from a face with its metrics; pdftoppm takes any sans face the
      // system has, whose glyphs sit up to 0.1 em away from Helvetica's.
      const Raster img = render_in_pdfium(r.bytes);
      // The digit lies well inside the ring's inner edge (0.66 of the size from the point).
      const float reach = 0.6f * size / zoom;
      PixelBox got;
      for (int py = 0; py < img.height; ++py)
        for (int px = 0; px < img.width; ++px) {
          const auto p = img.at(px, py);
          if (p[1] >= 235 || p[2] >= 235) continue;
          if (c.ring && std::hypot(px + 0.5f - x, py + 0.5f - y) > reach) continue;
          got.left = std::min(got.left, px);
          got.right = std::max(got.right, px + 1);
          got.top = std::min(got.top, py);
          got.bottom = std::max(got.bottom, py + 1);
        }
      ASSERT_FALSE(got.empty()) << c.name;
      EXPECT_NEAR((got.left + got.right) / 2.0f, x, 1.0f) << c.name << " at " << zoom;
      EXPECT_NEAR((got.top + got.bottom) / 2.0f, y, 1.0f) << c.name << " at " << zoom;
    }
  }
}

}  // namespace
