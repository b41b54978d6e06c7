// Fretboard diagrams, glyph stamps, fallbacks with the fonts missing, and the display-list kinds.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>

#include "../pdf/fixtures.h"
#include "client/export/canvas.h"
#include "client/export/export_rules.h"
#include "helpers.h"
#include "shared/fretboard/geometry.h"
#include "shared/metric_ruler/geometry.h"
#include "shared/piano/stamps.h"
#include "shared/violin/stamp.h"

namespace {

using namespace export_test;
using client::pdf_export::ExportOptions;
using client::sidecar::SidecarState;
namespace m = shared::model;
namespace vn = shared::violin;
namespace pn = shared::piano;

// The alpha of 200 lets a test tell a mark's opacity from plain opaque paint.
const m::Color kInk{20, 40, 160, 200};

// One page with the fixture's default size, which the expectations below take to be 612 by 792
// points.
std::vector<uint8_t> page_pdf() { return fixtures::make_pdf(std::vector<fixtures::FixturePage>(1)); }

struct Exported {
  std::vector<uint8_t> bytes;
  std::vector<Obj> objs;
};

// Checks every export on the way: its status, that walk can read it, and that qpdf accepts it.
// These checks do not stop the test, so a file without pages yields an empty object list instead
// of an index past the end. Objects come from the first page alone.
Exported run(const SidecarState& s, client::pdf_export::ExportFonts f = test_fonts(), float zoom = 1) {
  ExportOptions o;
  o.fonts = f;
  auto r = run_export(page_pdf(), s, zoom, o);
  EXPECT_TRUE(r.status) << r.status.error().text;
  auto w = walk(r.bytes);
  EXPECT_EQ(w.error, "");
  EXPECT_EQ(fixtures::qpdf_check_failure(r.bytes), std::nullopt);
  return {r.bytes, w.pages.empty() ? std::vector<Obj>{} : w.pages[0]};
}

// The pointers refer into objs, so callers keep that vector in a named variable while they use the
// result. In these tests type 1 is text and type 2 is a path.
std::vector<const Obj*> of_type(const std::vector<Obj>& objs, int type) {
  std::vector<const Obj*> out;
  for (const auto& o : objs)
    if (o.type == type) out.push_back(&o);
  return out;
}

std::vector<std::string> texts(const std::vector<Obj>& objs) {
  std::vector<std::string> out;
  for (const auto* o : of_type(objs, 1)) out.push_back(utf8(o->text));
  return out;
}

// The position puts the diagram's anchor a quarter of the way down the page, at 594 points in PDF
// space, and size 100 gives the fret spacing of 28 that fret_rows divides by.
m::FretboardDiagramData diagram(uint8_t start, uint8_t frets) {
  m::FretboardDiagramData d;
  d.id = "f";
  d.pos = {0.25f, 0.25f};
  d.starting_fret = start;
  d.num_frets = frets;
  d.size = 100;
  d.color = kInk;
  return d;
}

// Fret lines are the grid path's horizontal segments.
std::vector<float> fret_rows(const Obj& grid, float top) {
  std::vector<float> rows;
  for (size_t i = 0; i + 1 < grid.segs.size(); ++i)
    if (grid.segs[i].type == 2 && grid.segs[i + 1].type == 0 && grid.segs[i].y == grid.segs[i + 1].y)
      rows.push_back(static_cast<float>(std::lround((top - grid.segs[i].y) / 28.0f)));
  return rows;
}

TEST(ExportFretboard, NutFretsAndPositionLabel) {
  struct Case {
    uint8_t start, frets;
    bool nut;
    std::vector<float> rows;
    bool position;
  };
  // The row lists show the limits on the fret count: 3 frets are drawn as 4 and 7 as 5. With a
  // nut, row 0 is missing from the grid because the nut takes its place as a path of its own.
  // Starting frets 0 and 1 both give a nut, while 5 gives the label V.
  for (const Case& c : std::vector<Case>{{1, 4, true, {1, 2, 3, 4}, false},
                                         {0, 3, true, {1, 2, 3, 4}, false},
                                         {5, 4, false, {0, 1, 2, 3, 4}, true},
                                         {5, 7, false, {0, 1, 2, 3, 4, 5}, true}}) {
    SidecarState s;
    auto d = diagram(c.start, c.frets);
    s.fretboard_diagrams[d.id] = d;
    auto e = run(s);
    auto paths = of_type(e.objs, 2);
    ASSERT_EQ(paths.size(), c.nut ? 2u : 1u) << int(c.start);
    const auto o = shared::fretboard::grid_origin(c.start, d.tuning, 100);
    // The page position counts downward and PDF space upward, so 0.25 from the top becomes 0.75 of
    // the height, less the grid's own offset inside the diagram.
    const float top = 0.75f * 792 - o.y;
    EXPECT_EQ(fret_rows(*paths[0], top), c.rows);
    EXPECT_NEAR(paths[0]->stroke_width, 2, 1e-4);
    // Each line takes two segments, a move and a line: six strings make 12, and four fret rows
    // bring the total to 20.
    EXPECT_EQ(paths[0]->segs.size(), 12u + 2 * c.rows.size());
    if (c.nut) {
      EXPECT_NEAR(paths[1]->stroke_width, 7, 1e-4);
      EXPECT_NEAR(paths[1]->segs[0].y, top, 1e-3);
    }
    EXPECT_EQ(texts(e.objs), c.position ? std::vector<std::string>{"V"} : std::vector<std::string>{});
  }
}

TEST(ExportFretboard, BarreDotsAndLabels) {
  std::vector<std::vector<Obj>> barres;
  // The same barre with its string ends given in either order; the loop at the end requires both
  // to produce the same x coordinates.
  for (auto b : {m::FretBarre{2, 1, 6}, m::FretBarre{2, 6, 1}}) {
    SidecarState s;
    auto d = diagram(1, 4);
    d.barre = b;
    d.dots = {{3, 1, 0}, {2, 0, 5}, {1, 4, 2}};  // finger 0: no label; 5: "T"; row 4 of 4: not drawn
    // Three entries are set, but only an O and an X are expected among the texts below.
    d.open_mute = {1, 2, 3, 0, 0, 0};
    s.fretboard_diagrams[d.id] = d;
    barres.push_back(run(s).objs);
  }
  for (const auto& objs : barres) {
    auto paths = of_type(objs, 2);
    ASSERT_EQ(paths.size(), 5u);  // grid, nut, barre, two dots
    const Obj& barre = *paths[2];
    EXPECT_NEAR(barre.stroke_width, 13.6f, 1e-3);
    ASSERT_EQ(barre.segs.size(), 2u);
    EXPECT_LT(barre.segs[0].x, barre.segs[1].x);  // string 6 on the left to string 1 on the right
    // A fill mode of 2 marks a filled path; the dot takes the diagram's colour with its alpha.
    EXPECT_EQ(paths[3]->fill_mode, 2);
    EXPECT_EQ(paths[3]->fill, (std::array<unsigned, 4>{20, 40, 160, 200}));
    EXPECT_EQ(texts(objs), (std::vector<std::string>{"T", "O", "X"}));
    auto labels = of_type(objs, 1);
    // The finger letter is white on its dot, yet keeps the diagram's alpha of 200.
    EXPECT_EQ(labels[0]->fill, (std::array<unsigned, 4>{255, 255, 255, 200}));
    EXPECT_EQ(labels[0]->font, "Helvetica");
  }
  for (size_t i = 0; i < barres[0].size(); ++i) {
    ASSERT_EQ(barres[0][i].segs.size(), barres[1][i].segs.size());
    for (size_t k = 0; k < barres[0][i].segs.size(); ++k) EXPECT_EQ(barres[0][i].segs[k].x, barres[1][i].segs[k].x);
  }
}

TEST(ExportFretboard, TuningBadgeInMusicFontOrAscii) {
  SidecarState s;
  auto d = diagram(1, 4);
  // The list starts at string 1 while the badge reads from string 6, so the expected text runs in
  // reverse, with the sharp sign turned into # when there is no music font.
  d.tuning = {"E", "B", "G", "D", "A", "C\u266F"};
  s.fretboard_diagrams[d.id] = d;
  auto with = run(s);
  auto without = run(s, no_fonts());
  // With the music font the badge splits where Noto Music has no glyph: letters and blanks.
  std::string joined;
  // A badge split between fonts arrives as several text objects, so the pieces are joined before
  // looking for the sharp sign.
  for (const auto& t : texts(with.objs)) joined += t;
  EXPECT_NE(joined.find("\u266F"), std::string::npos) << joined;
  EXPECT_GT(texts(with.objs).size(), 1u);
  EXPECT_EQ(texts(without.objs), (std::vector<std::string>{"C# A D G B E"}));
}

// Every music glyph the export sets in the music font has a glyph there.
TEST(ExportGlyphs, MusicGlyphsHaveGlyphIds) {
  ASSERT_FALSE(music_font().empty());
  auto face = client::pdf_export::FontFace::load(music_font());
  ASSERT_TRUE(face);
  std::vector<std::string> glyphs;
  for (auto a : {m::Accidental::Sharp, m::Accidental::Flat, m::Accidental::Natural}) glyphs.emplace_back(m::as_str(a));
  for (uint32_t i = 0; i < m::kNotationSymbolCount; ++i) {
    auto t = m::as_str(m::notation_symbol_from_index(i));
    // Plain ASCII symbols are passed over, as the music font is not needed for them.
    if (!client::pdf_export::is_ascii(t)) glyphs.emplace_back(t);
  }
  glyphs.emplace_back(*vn::text(vn::ViolinSymbol::Retake));
  glyphs.push_back(shared::piano_stamp::label(pn::PianoSymbol::PedalDown, pn::HandPrefix::None, false));
  glyphs.push_back(shared::piano_stamp::label(pn::PianoSymbol::PedalUp, pn::HandPrefix::None, false));
  for (auto b : shared::metric_ruler::kModulationBadges) glyphs.emplace_back(b);
  for (const auto& g : glyphs)
    for (char32_t cp : client::pdf_export::code_points(g)) {
      if (cp < 0x80 || cp == 0xB7 || cp == 0xB0 || cp == 0x2014) continue;  // split into the text font
      // Glyph id 0 is a font's missing-glyph slot. Of the badge "♩ = ♩." only the notes get this
      // far; the blanks, the equals sign and the dot are skipped above.
      EXPECT_NE(face->glyph(cp), 0u) << std::hex << static_cast<uint32_t>(cp);
    }
}

// Each notation and accidental stamp leaves ink inside its own box on an independent raster,
// the accent ">" among them.
TEST(ExportGlyphs, GlyphStampsShowInk) {
  SidecarState s;
  for (uint32_t i = 0; i < m::kNotationSymbolCount; ++i) {
    m::NotationStampData n;
    n.id = "n" + std::to_string(100 + i);
    // Stamps stand about 34 points apart (0.055 of 612) at size 30, which keeps one stamp's ink
    // out of its neighbour's box.
    n.pos = {0.1f + 0.055f * i, 0.2f};
    n.symbol = m::notation_symbol_from_index(i);
    n.size = 30;
    s.notation_stamps[n.id] = n;
  }
  auto e = run(s);
  auto objs = of_type(e.objs, 1);
  // At least one text object per symbol; a symbol split between fonts may give more.
  ASSERT_GE(objs.size(), m::kNotationSymbolCount);
  auto img = rasterise(e.bytes);
  // The bounds are ordered left, bottom, right, top, just as ink takes them.
  for (const auto* o : objs) EXPECT_GT(img.ink(o->bounds[0], o->bounds[1], o->bounds[2], o->bounds[3]), 3) << utf8(o->text);
  std::vector<std::string> ts = texts(e.objs);
  EXPECT_NE(std::find(ts.begin(), ts.end(), ">"), ts.end());
}

TEST(ExportGlyphs, ModulationBadgeRunsSideBySide) {
  SidecarState s;
  shared::metric_ruler::MetricRulerData r;
  r.id = "r";
  r.start = {0.2f, 0.5f};
  r.end = {0.8f, 0.5f};
  r.config.modulation_badge = std::string(shared::metric_ruler::kModulationBadges[1]);  // "♩ = ♩."
  r.size = 12;
  r.color = kInk;
  s.metric_rulers[r.id] = r;
  auto e = run(s);
  std::vector<const Obj*> badge;
  for (const auto* o : of_type(e.objs, 1)) {
    const std::string t = utf8(o->text);
    // Whole-text matches pick out the four pieces of the badge (note, equals sign, note, dot) and
    // leave the ruler's other texts aside.
    if (t == "\u2669" || t == "=" || t == ".") badge.push_back(o);
  }
  ASSERT_EQ(badge.size(), 4u);
  // Element 4 of the matrix is the horizontal offset; it must grow strictly, so no two pieces
  // start at the same place.
  for (size_t i = 1; i < badge.size(); ++i) EXPECT_GT(badge[i]->matrix[4], badge[i - 1]->matrix[4]);
  // The equals sign comes from a different font than the note before it.
  EXPECT_NE(badge[1]->font, badge[0]->font);
  auto img = rasterise(e.bytes);
  const Obj& eq = *badge[1];
  EXPECT_GT(img.ink(eq.bounds[0], eq.bounds[1], eq.bounds[2], eq.bounds[3]), 2);
  // Without the music font the badge is left out and the ruler's lines stay.
  auto bare = run(s, no_fonts());
  for (const auto& t : texts(bare.objs)) EXPECT_EQ(t.find("\u2669"), std::string::npos);
  // An equal path count shows that dropping the badge removed no line of the ruler.
  EXPECT_EQ(of_type(bare.objs, 2).size(), of_type(e.objs, 2).size());
}

// Five stamps give four texts, because the down bow is drawn as paths. The texts are read in the
// order accidental, violin, piano, which the indices below depend on.
TEST(ExportFallbacks, FontsMissing) {
  SidecarState s;
  m::AccidentalStampData a;
  a.id = "a";
  a.pos = {0.5f, 0.5f};
  a.accidental = m::Accidental::Sharp;
  a.size = 24;
  s.accidental_stamps[a.id] = a;
  vn::ViolinStampData half;
  half.id = "v1";
  half.pos = {0.3f, 0.3f};
  half.symbol = vn::ViolinSymbol::HalfPosition;
  half.size = 20;
  s.violin_stamps[half.id] = half;
  vn::ViolinStampData down = half;
  down.id = "v2";
  down.symbol = vn::ViolinSymbol::DownBow;
  s.violin_stamps[down.id] = down;
  pn::PianoStampData ped;
  ped.id = "p1";
  ped.pos = {0.7f, 0.7f};
  ped.symbol = pn::PianoSymbol::PedalDown;
  ped.size = 10;
  s.piano_stamps[ped.id] = ped;
  pn::PianoStampData r3 = ped;
  r3.id = "p2";
  r3.symbol = pn::PianoSymbol::Finger3;
  r3.hand = pn::HandPrefix::Right;
  r3.editorial = true;
  s.piano_stamps[r3.id] = r3;

  auto e = run(s, no_fonts(), 2);  // the zoom changes no size
  auto ts = of_type(e.objs, 1);
  ASSERT_EQ(ts.size(), 4u);
  EXPECT_EQ(utf8(ts[0]->text), "#");
  EXPECT_NEAR(ts[0]->font_size, 24, 1e-4);
  EXPECT_EQ(utf8(ts[1]->text), "1/2 Pos.");
  // Each kind of stamp has its own ratio of font size to stamp size: the accidental keeps its 24,
  // the half position takes 0.55 of 20, which is 11, and the pedal 1.6 times 10, which is 16.
  EXPECT_NEAR(ts[1]->font_size, 0.55f * 20, 1e-4);
  EXPECT_EQ(utf8(ts[2]->text), "Ped.");
  EXPECT_NEAR(ts[2]->font_size, 1.6f * 10, 1e-4);
  // The expected text comes from the shared label function, so the hand prefix and the editorial
  // marking must reach the file as that function writes them.
  EXPECT_EQ(utf8(ts[3]->text), shared::piano_stamp::label(r3));
  for (const auto* t : ts) EXPECT_EQ(t->font, "Helvetica");
  // Centred on its anchor: the box's middle is on the point (a = 0.5, 0.5 → 306, 396).
  EXPECT_NEAR((ts[0]->bounds[0] + ts[0]->bounds[2]) / 2, 306, 0.01);
  EXPECT_NEAR((ts[0]->bounds[1] + ts[0]->bounds[3]) / 2, 396, 0.01);
  // The down bow: one filled bar and two legs, no text.
  auto paths = of_type(e.objs, 2);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0]->fill_mode, 2);
  // The legs scale with the stamp: 0.08 of size 20 is a stroke 1.6 points wide.
  EXPECT_NEAR(paths[1]->stroke_width, 0.08f * 20, 1e-4);
}

TEST(ExportLayouts, TheZoomChangesNothing) {
  SidecarState s;
  vn::ViolinGuideData g;
  g.id = "g";
  g.start = {0.2f, 0.3f};
  g.end = {0.6f, 0.3f};
  g.color = kInk;
  g.width = 2;
  s.violin_guides[g.id] = g;
  auto one = run(s, test_fonts(), 1).objs;
  auto two = run(s, test_fonts(), 2).objs;
  // These hold pointers into one and two, which is why both lists are kept as variables.
  auto p1 = of_type(one, 2), p2 = of_type(two, 2);
  ASSERT_FALSE(p1.empty());
  ASSERT_FALSE(p2.empty());
  // The page holds what the board showed at any zoom: the same places and widths.
  EXPECT_NEAR(p1[0]->segs[0].x, p2[0]->segs[0].x, 1e-2);
  EXPECT_NEAR(p1[0]->segs[0].y, p2[0]->segs[0].y, 1e-2);
  // A width means something only on a stroked path; for a filled one, the first point is all that
  // is compared.
  if (p1[0]->stroked) {
    EXPECT_NEAR(p2[0]->stroke_width, p1[0]->stroke_width, 1e-3);
  }
}

TEST(ExportLayouts, PianoKeyboardBandsAndTexts) {
  SidecarState s;
  pn::PianoKeyboardData k;
  k.id = "k";
  k.pos = {0.2f, 0.2f};
  k.color = kInk;
  s.piano_keyboards[k.id] = k;
  auto with = run(s);
  auto without = run(s, no_fonts());
  ASSERT_FALSE(with.objs.empty());
  // Equal counts mean that missing fonts neither drop a label nor change how many pieces it is set
  // in; the texts just switch to Helvetica.
  EXPECT_EQ(with.objs.size(), without.objs.size());
  for (const auto* t : of_type(without.objs, 1)) EXPECT_EQ(t->font, "Helvetica");
  // Filled shapes are closed; strokes take the mark's colour.
  for (const auto* p : of_type(with.objs, 2))
    if (p->fill_mode == 2) {
      EXPECT_TRUE(p->segs.back().close);
    }
}

}  // namespace
