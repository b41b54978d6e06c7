// The export checked three ways: the objects read back by PDFium, qpdf --check, and pixels of
// an independent raster.
#include <gtest/gtest.h>

#include <cmath>

#include "../pdf/fixtures.h"
#include "client/export/canvas.h"
#include "helpers.h"
#include "shared/metric_ruler/geometry.h"
#include "shared/piano/stamps.h"
#include "shared/violin/stamp.h"

namespace {

using namespace export_test;
using client::pdf_export::ExportOptions;
using client::pdf_export::ExportStep;
using client::sidecar::SidecarState;
namespace m = shared::model;
using K = client::model::MarkKind;

const m::Color kRed{200, 0, 0, 255};

// Empty 612 × 792 pages: every object read back is one the export added.
std::vector<uint8_t> page_pdf(int pages = 1) { return fixtures::make_pdf(std::vector<fixtures::FixturePage>(pages)); }

ExportOptions with_fonts(client::pdf_export::ExportFonts f) {
  ExportOptions o;
  o.fonts = f;
  return o;
}

Walked export_and_walk(const SidecarState& s, float zoom = 1, client::pdf_export::ExportFonts f = test_fonts(),
                       int pages = 1) {
  auto r = run_export(page_pdf(pages), s, zoom, with_fonts(f));
  EXPECT_TRUE(r.status) << r.status.error().text;
  auto w = walk(r.bytes);
  EXPECT_EQ(w.error, "");
  EXPECT_EQ(fixtures::qpdf_check_failure(r.bytes), std::nullopt);
  return w;
}

// Objects the export added: the fixture's own page content holds none.
const std::vector<Obj>& added(const Walked& w, size_t page = 0) { return w.pages.at(page); }

m::StrokeData stroke(std::vector<m::PagePoint> pts, m::Color c, float thickness, uint16_t page = 0) {
  m::StrokeData s;
  s.id = "s" + std::to_string(pts.size()) + std::to_string(thickness);
  s.page_index = page;
  s.points = std::move(pts);
  s.color = c;
  s.thickness = thickness;
  return s;
}

TEST(Export, FixturePagesHoldNoObjects) {
  auto w = walk(page_pdf(2));
  ASSERT_EQ(w.pages.size(), 2u);
  EXPECT_TRUE(w.pages[0].empty());
}

// Widths are the mark's thickness in page points whatever the zoom at export; colours keep
// their alpha, which becomes the stroke opacity.
TEST(Export, ZoomTableAndTranslucentHighlighter) {
  for (auto [zoom, width] : std::vector<std::pair<float, float>>{{0.05f, 12}, {0.1f, 12}, {1.5f, 12}, {2.0f, 12}}) {
    SidecarState s;
    auto st = stroke({{0.1f, 0.1f}, {0.5f, 0.1f}, {0.5f, 0.5f}}, {255, 235, 59, 100}, 12);
    s.strokes[st.id] = st;
    auto w = export_and_walk(s, zoom);
    ASSERT_EQ(added(w).size(), 1u) << zoom;
    const Obj& o = added(w)[0];
    EXPECT_EQ(o.type, 2);
    EXPECT_NEAR(o.stroke_width, width, 1e-4) << zoom;
    EXPECT_EQ(o.stroke, (std::array<unsigned, 4>{255, 235, 59, 100}));
    EXPECT_EQ(o.fill_mode, 0);
    EXPECT_TRUE(o.stroked);
    ASSERT_EQ(o.segs.size(), 3u);
    EXPECT_NEAR(o.segs[0].x, 61.2f, 1e-3);
    EXPECT_NEAR(o.segs[0].y, 712.8f, 1e-3);
    EXPECT_NEAR(o.segs[2].y, 396.0f, 1e-3);
  }
  SidecarState s;
  auto st = stroke({{0.1f, 0.5f}, {0.9f, 0.5f}}, {255, 235, 59, 100}, 12);
  s.strokes[st.id] = st;
  auto r = run_export(page_pdf(), s, 1, with_fonts(test_fonts()));
  ASSERT_TRUE(r.status);
  EXPECT_NE(qpdf_qdf(r.bytes).find("/CA .392"), std::string::npos);
}

TEST(Export, StrokesAndVoiceHighlights) {
  SidecarState s;
  auto one = stroke({{0.2f, 0.2f}}, kRed, 2);  // a single point draws nothing
  s.strokes[one.id] = one;
  m::VoiceHighlightData dot;
  dot.id = "v1";
  dot.points = {{0.5f, 0.5f}};
  dot.size = 6;
  dot.color = kRed;
  m::VoiceHighlightData line = dot;
  line.id = "v2";
  line.points = {{0.1f, 0.9f}, {0.4f, 0.9f}};
  s.voice_highlights[dot.id] = dot;
  s.voice_highlights[line.id] = line;
  auto w = export_and_walk(s, 2);
  ASSERT_EQ(added(w).size(), 2u);
  const Obj& d = added(w)[0];
  EXPECT_EQ(d.fill_mode, 2);
  EXPECT_FALSE(d.stroked);
  ASSERT_EQ(d.segs.size(), 13u);  // move + 4 cubic arcs of 3 points each
  EXPECT_NEAR(d.segs[0].x, 306 + 6, 1e-3);
  EXPECT_NEAR(d.segs[0].y, 396, 1e-3);
  EXPECT_NEAR(d.bounds[2] - d.bounds[0], 12, 1e-2);  // diameter 2 * size, at zoom 2 as at 1
  EXPECT_NEAR(added(w)[1].stroke_width, 12, 1e-4);
}

// A pen click stores a stroke that did not move: exported as a filled disc as wide as the line
// would be, at the press.
TEST(Export, AStrokeThatDidNotMoveIsADot) {
  SidecarState s;
  auto dot = stroke({{0.5f, 0.5f}, {0.5f, 0.5f}}, kRed, 4);
  auto line = stroke({{0.1f, 0.9f}, {0.4f, 0.9f}, {0.4f, 0.8f}}, kRed, 4);
  s.strokes[dot.id] = dot;
  s.strokes[line.id] = line;
  auto w = export_and_walk(s, 2);
  ASSERT_EQ(added(w).size(), 2u);
  const Obj* d = nullptr;
  const Obj* l = nullptr;
  for (const Obj& o : added(w)) (o.stroked ? l : d) = &o;
  ASSERT_TRUE(d && l);
  EXPECT_EQ(d->fill_mode, 2);
  EXPECT_NEAR(d->bounds[2] - d->bounds[0], l->stroke_width, 1e-2);
  EXPECT_NEAR((d->bounds[0] + d->bounds[2]) / 2, 306, 1e-2);
  EXPECT_NEAR((d->bounds[1] + d->bounds[3]) / 2, 396, 1e-2);
}

TEST(Export, BarreDashesAndLabel) {
  SidecarState s;
  m::BarreData b;
  b.id = "b";
  b.start = {100.f / 612, 0.5f};
  b.end = {120.f / 612, 0.5f};
  b.label = "\u00BDC.VII";
  b.color = kRed;
  b.thickness = 3;
  s.barres[b.id] = b;
  m::BarreData point = b;
  point.id = "c";
  point.end = point.start;
  point.start.y = point.end.y = 0.25f;
  s.barres[point.id] = point;
  for (bool fonts : {true, false}) {
    auto w = export_and_walk(s, 1, fonts ? test_fonts() : no_fonts());
    // The second barre's path holds one point and paints nothing; PDFium writes no content for it.
    ASSERT_EQ(added(w).size(), 3u);
    const Obj& line = added(w)[0];
    EXPECT_NEAR(line.stroke_width, 3, 1e-4);
    std::vector<std::pair<int, float>> want{{2, 100}, {0, 105}, {2, 108}, {0, 113}, {2, 116}, {0, 120}};
    ASSERT_EQ(line.segs.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(line.segs[i].type, want[i].first) << i;
      EXPECT_NEAR(line.segs[i].x, want[i].second, 1e-3) << i;
    }
    const Obj& label = added(w)[1];
    EXPECT_EQ(label.type, 1);
    // 16 points from ascender to descender in the board's face, as the board sizes it.
    const auto face = client::pdf_export::FontFace::load(proportional_font());
    ASSERT_TRUE(face);
    EXPECT_NEAR(label.font_size, fonts ? 16 / (face->ascender() - face->descender()) : 16, 1e-3);
    EXPECT_EQ(utf8(label.text), fonts ? "\u00BDC.VII" : "1/2 C.VII");
    if (!fonts) {
      EXPECT_EQ(label.font, "Helvetica");
    }
    // The label ends 5 points left of the barre.
    const float w_label = label.bounds[2] - label.bounds[0];
    EXPECT_NEAR(label.matrix[4], 100 - 5 - w_label, 0.5f);
    // A barre whose ends coincide still gets its label, left of the point.
    EXPECT_EQ(added(w)[2].type, 1);
    EXPECT_NEAR(added(w)[2].matrix[4], 100 - 5 - w_label, 0.5f);
  }
}

TEST(Export, LigadoBowsAndLabels) {
  for (float bow : {0.0f, -0.05f}) {
    SidecarState s;
    m::LigadoData l;
    l.id = "l";
    l.start = {0.2f, 0.5f};
    l.end = {0.6f, 0.5f};
    l.bow = bow;
    l.articulation = "H";
    l.color = kRed;
    l.thickness = 2;
    l.text_size = 10;
    s.ligados[l.id] = l;
    auto w = export_and_walk(s);
    ASSERT_EQ(added(w).size(), 2u);
    const Obj& c = added(w)[0];
    ASSERT_EQ(c.segs.size(), 4u);
    EXPECT_EQ(c.segs[1].type, 1);
    const float mid_y = 396, q_y = mid_y - 2 * bow * 792;  // control point 79.2 above for −0.05
    EXPECT_NEAR(c.segs[1].y, 396 + (q_y - 396) * 2 / 3, 1e-2);
    EXPECT_NEAR(c.segs[1].x, 122.4f + (244.8f - 122.4f) * 2 / 3, 1e-2);
    const Obj& t = added(w)[1];
    EXPECT_EQ(utf8(t.text), "H");
    EXPECT_EQ(t.font, "Helvetica");
    const float apex = mid_y - bow * 792;
    const float h = t.bounds[3] - t.bounds[1];
    if (bow < 0) {
      EXPECT_NEAR(t.matrix[5], apex + 4, 1e-2);  // 39.6 above the chord, baseline 4 above the apex
    } else {
      EXPECT_NEAR(t.matrix[5], apex - 4 - h, 0.2f);
    }
  }
}

TEST(Export, FingerAndStringStamps) {
  SidecarState s;
  m::StringStampData x;
  x.id = "x";
  x.pos = {0.5f, 0.5f};
  x.number = m::StringNumber::X;
  x.size = 20;
  x.color = kRed;
  m::StringStampData three = x;
  three.id = "y";
  three.number = m::StringNumber::S3;
  three.pos = {0.25f, 0.25f};
  s.string_stamps[x.id] = x;
  s.string_stamps[three.id] = three;
  m::VemuStampData p;
  p.id = "p";
  p.pos = {0.75f, 0.75f};
  p.finger = m::VemuFinger::A;
  p.size = 20;
  s.vemu_stamps[p.id] = p;
  auto w = export_and_walk(s, 2);
  ASSERT_EQ(added(w).size(), 4u);
  EXPECT_EQ(utf8(added(w)[0].text), "a");
  EXPECT_NEAR(added(w)[0].font_size, 20, 1e-4);
  // "X": no ring, the letter at 1.2 × size (the zoom changes nothing), its box centred on the point.
  EXPECT_EQ(utf8(added(w)[1].text), "X");
  EXPECT_NEAR(added(w)[1].font_size, 24, 1e-4);
  const Obj& ring = added(w)[2];
  EXPECT_EQ(ring.type, 2);
  EXPECT_EQ(ring.segs.size(), 33u);
  EXPECT_NEAR(ring.stroke_width, 1.6f, 1e-4);
  EXPECT_NEAR(ring.segs[0].x, 153 + 14, 1e-3);
  EXPECT_EQ(utf8(added(w)[3].text), "3");
  // Each Helvetica letter's box is centred on its anchor, both ways (the finger's glyph, in an
  // embedded face, is centred by its ink: ExportPlacement.GlyphStampsMatchTheBoard).
  struct Anchor {
    size_t obj;
    float x, y;
  } anchors[] = {{1, 306, 396}, {3, 153, 594}};
  for (const auto& a : anchors) {
    const Obj& t = added(w)[a.obj];
    ASSERT_TRUE(t.has_bounds) << a.obj;
    EXPECT_NEAR((t.bounds[0] + t.bounds[2]) / 2, a.x, 0.01) << a.obj;
    EXPECT_NEAR((t.bounds[1] + t.bounds[3]) / 2, a.y, 0.01) << a.obj;
  }
}

TEST(Export, CommentsAudioAndPagesOutsideTheDocumentAreNotDrawn) {
  SidecarState s;
  m::CommentData c;
  c.id = "c";
  c.text = "note";
  s.comments[c.id] = c;
  m::AudioData a;
  a.id = "a";
  a.wav_bytes = {1, 2, 3};
  s.audios[a.id] = a;
  auto far = stroke({{0.1f, 0.1f}, {0.2f, 0.2f}}, kRed, 1, 7);
  s.strokes[far.id] = far;
  const auto pdf = page_pdf(5);
  auto r = run_export(pdf, s, 1, with_fonts(test_fonts()));
  ASSERT_TRUE(r.status) << r.status.error().text;
  auto w = walk(r.bytes);
  ASSERT_EQ(w.pages.size(), 5u);
  for (const auto& p : w.pages) EXPECT_TRUE(p.empty());
}

TEST(Export, BadInputWritesNothing) {
  const std::vector<uint8_t> old{'o', 'l', 'd'};
  auto damaged = page_pdf();
  damaged.resize(damaged.size() / 3);
  std::fill(damaged.begin(), damaged.begin() + 8, 'x');
  const auto locked = fixtures::qpdf_encrypt(page_pdf(), "secret");
  for (const auto& [pdf, text] : std::vector<std::pair<std::vector<uint8_t>, std::string>>{
           {damaged, "format error"}, {locked, "password"}}) {
    auto r = run_export(pdf, SidecarState{}, 1, with_fonts(test_fonts()));
    ASSERT_FALSE(r.status);
    EXPECT_NE(r.status.error().text.find(text), std::string::npos) << r.status.error().text;
    EXPECT_FALSE(r.exists);
    auto kept = run_export(pdf, SidecarState{}, 1, with_fonts(test_fonts()), old);
    EXPECT_EQ(kept.bytes, old);
  }
}

TEST(Export, NoMarksGivesTheSamePages) {
  auto r = run_export(page_pdf(3), SidecarState{}, 1, with_fonts(test_fonts()));
  ASSERT_TRUE(r.status);
  auto w = walk(r.bytes);
  EXPECT_EQ(w.sizes.size(), 3u);
  EXPECT_EQ(fixtures::qpdf_check_failure(r.bytes), std::nullopt);
}

TEST(Export, TextMarkIsOneHelveticaLine) {
  SidecarState s;
  m::TextData t;
  t.id = "t";
  t.pos = {0.25f, 0.5f};
  t.text = "two\nlines";
  t.size = 24;
  t.color = kRed;
  s.texts[t.id] = t;
  auto w = export_and_walk(s, 2);
  ASSERT_EQ(added(w).size(), 1u);
  EXPECT_EQ(added(w)[0].font, "Helvetica");
  // Its top-left corner at the point (the pixels are checked against the board elsewhere); the
  // zoom changes nothing.
  EXPECT_NEAR(added(w)[0].matrix[4], 153, 1e-3);
  EXPECT_LT(added(w)[0].matrix[5], 396 - 0.6f * 24);
  const auto at_one = export_and_walk(s, 1);
  EXPECT_NEAR(added(at_one)[0].font_size, added(w)[0].font_size, 1e-4);
  EXPECT_NEAR(added(at_one)[0].matrix[5], added(w)[0].matrix[5], 1e-4);
}

TEST(Export, PixelsOfAnIndependentRaster) {
  SidecarState s;
  auto st = stroke({{100.f / 612, 0.5f}, {300.f / 612, 0.5f}}, {0, 0, 200, 255}, 6);
  s.strokes[st.id] = st;
  m::VoiceHighlightData dot;
  dot.id = "v";
  dot.points = {{400.f / 612, 0.25f}};
  dot.size = 10;
  dot.color = {200, 0, 0, 255};
  s.voice_highlights[dot.id] = dot;
  auto r = run_export(page_pdf(), s, 1, with_fonts(test_fonts()));
  ASSERT_TRUE(r.status);
  auto img = rasterise(r.bytes);
  ASSERT_EQ(img.width, 612);
  auto blue = img.at(200, 396);
  EXPECT_LT(blue[0], 60);
  EXPECT_GT(blue[2], 150);
  EXPECT_GT(img.at(200, 380)[0], 200);  // paper above the line
  auto red = img.at(400, 198);
  EXPECT_GT(red[0], 150);
  EXPECT_LT(red[2], 60);
}

}  // namespace

namespace {

// The default fonts are the embedded Noto Music and Ubuntu Light.
TEST(Export, EmbeddedFontsByDefault) {
  const auto f = client::pdf_export::embedded_fonts();
  EXPECT_EQ(std::vector<uint8_t>(f.music.begin(), f.music.end()), music_font());
  EXPECT_FALSE(f.proportional.empty());
  SidecarState s;
  m::BarreData b;
  b.id = "b";
  b.start = {0.5f, 0.5f};
  b.end = {0.6f, 0.5f};
  b.label = "\u00BDC.II";
  s.barres[b.id] = b;
  auto r = run_export(page_pdf(), s, 1, ExportOptions{});
  ASSERT_TRUE(r.status);
  auto w = walk(r.bytes);
  ASSERT_EQ(w.pages.at(0).size(), 2u);
  EXPECT_EQ(w.pages[0][1].font, "Ubuntu-Light");
  EXPECT_EQ(utf8(w.pages[0][1].text), "\u00BDC.II");
}

}  // namespace
