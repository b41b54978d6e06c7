// Fretboard diagrams, accidental, notation, violin and piano stamps.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "client/export/drawers.h"
#include "shared/fretboard/geometry.h"
#include "shared/piano/stamps.h"
#include "shared/violin/stamp.h"

namespace client::pdf_export {
namespace {

using K = model::MarkKind;
namespace fb = shared::fretboard;

// A piece of text with its centre, held back until the diagram's shapes are drawn.
struct Label {
  std::string text;
  Point at;
  float size = 0;
  Color color;
};

// All measures scale with s, the width of the grid. The page's y grows upwards while the fretboard
// geometry counts downwards, so vertical offsets are subtracted from g.y.
void fretboard(Canvas& cv, const m::FretboardDiagramData& d) {
  const float s = d.size / cv.z();
  const uint8_t n = fb::clamp_frets(d.num_frets);
  const fb::Point o = fb::grid_origin(d.starting_fret, d.tuning, s);
  const float gap = fb::fret_gap(s);
  // Top left corner of the grid: the stored position is the corner of the whole diagram and o is
  // the grid's offset within it.
  const Point g{d.pos.x * cv.W() + o.x, (1 - d.pos.y) * cv.H() - o.y};
  const float bottom = g.y - n * gap;
  const bool nut = fb::draws_nut(d.starting_fret);

  PathSpec& p = cv.path();
  for (uint8_t k = 1; k <= 6; ++k) {
    const float x = g.x + fb::string_x(k, s);
    // The six strings and the fret lines form one path, so only the first string begins it and the
    // rest move within it.
    if (k == 1)
      p.begin({x, g.y});
    else
      p.move({x, g.y});
    p.line({x, bottom});
  }
  for (uint32_t i = nut ? 1 : 0; i <= n; ++i) {
    const float y = g.y - fb::fret_y(i, s);
    p.move({g.x, y});
    p.line({g.x + s, y});
  }
  cv.stroke(p, d.color, 0.02f * s);

  if (nut) {
    p.begin(g);
    p.line({g.x + s, g.y});
    cv.stroke(p, d.color, 0.07f * s);
  }
  // Frets count from zero, so with n = 4 only 0 to 3 lie on the grid; a barre further down is
  // skipped, as are dots.
  if (d.barre && (*d.barre)[0] < n) {
    const auto [f, a, b] = *d.barre;
    const float y = g.y - fb::dot_y(f, s);
    // Ordering the two strings makes it irrelevant which one the record names first.
    p.begin({g.x + fb::string_x(std::max(a, b), s), y});
    p.line({g.x + fb::string_x(std::min(a, b), s), y});
    cv.stroke(p, d.color, 0.136f * s);
  }
  for (const auto& [k, f, finger] : d.dots) {
    if (f >= n) continue;
    cv.circle(p, {g.x + fb::string_x(k, s), g.y - fb::dot_y(f, s)}, 0.068f * s);
    cv.fill(p, d.color);
  }

  std::vector<Label> labels;
  // Finger labels are white to stand out on their dots, but share the diagram's alpha so that they
  // fade together.
  const Color white{255, 255, 255, d.color.a};
  for (const auto& [k, f, finger] : d.dots) {
    if (f >= n) continue;
    // A finger without a label leaves its dot plain.
    if (auto t = fb::finger_label(finger))
      labels.push_back({std::string(*t), {g.x + fb::string_x(k, s), g.y - fb::dot_y(f, s)}, 0.105f * s, white});
  }
  // Strings are numbered from 1 while open_mute is indexed from 0; the marker sits just above the
  // grid.
  for (uint8_t k = 1; k <= 6; ++k)
    if (auto t = fb::marker_label(d.open_mute[k - 1]))
      labels.push_back({std::string(*t), {g.x + fb::string_x(k, s), g.y + 0.095f * s}, 0.13f * s, d.color});
  // Left of the grid, level with the middle of the first drawn fret.
  if (auto t = fb::position_label(d.starting_fret))
    labels.push_back({std::string(*t), {g.x - 0.17f * s, g.y - 0.5f * gap}, 0.15f * s, d.color});
  // Adding o.y back gives the top of the whole diagram, and the badge is centred slightly below
  // it.
  if (auto t = fb::tuning_badge(d.tuning))
    labels.push_back({*t, {g.x + 0.5f * s, g.y + o.y - 0.085f * s}, 0.105f * s, d.color});

  for (const Label& l : labels) {
    // Plain labels use Helvetica even when a music font is loaded. Others need the music font, or
    // have their sharp and flat signs replaced by ASCII.
    if (is_ascii(l.text))
      cv.draw_text_centred(l.text, FontChoice::Helvetica, l.size, l.color, l.at);
    else if (cv.fonts().has_music())
      cv.draw_text_centred(l.text, FontChoice::Music, l.size, l.color, l.at);
    else
      cv.draw_text_centred(sharp_flat_ascii(l.text), FontChoice::Helvetica, l.size, l.color, l.at);
  }
}

// The font and the text are chosen together: glyph supplies the music character and fallback its
// Helvetica substitute, so one must not be changed without the other.
template <class T, class Glyph, class Fallback>
void glyph_stamps(Canvas& cv, K kind, Marks<T> list, Glyph glyph, Fallback fallback) {
  cv.set_kind(kind);
  for (const auto* r : list) {
    const Point at = cv.page_point(r->pos.x, r->pos.y);
    const float size = r->size / cv.z();
    if (cv.fonts().has_music())
      cv.draw_text_centred(glyph(*r), FontChoice::Music, size, r->color, at);
    else
      cv.draw_text_centred(fallback(*r), FontChoice::Helvetica, size, r->color, at);
  }
}

void violin_stamp(Canvas& cv, const vn::ViolinStampData& r) {
  const float s = r.size / cv.z();
  const Point c = cv.page_point(r.pos.x, r.pos.y);
  // Mark coordinates are multiples of the stamp size around its centre, with v running down; with
  // s = 10, (0.5, 0.5) lies 5 right of and 5 below the centre.
  auto map = [&](float u, float v) { return Point{c.x + u * s, c.y - v * s}; };
  PathSpec& p = cv.path();
  for (const vn::ViolinMark& mk : vn::marks(r.symbol)) {
    if (const auto* l = std::get_if<vn::MarkLine>(&mk)) {
      p.begin(map(l->x0, l->y0));
      p.line(map(l->x1, l->y1));
      cv.stroke(p, r.color, 0.08f * s);
    } else if (const auto* q = std::get_if<vn::MarkRect>(&mk)) {
      p.begin(map(q->min_x, q->min_y));
      p.line(map(q->max_x, q->min_y));
      p.line(map(q->max_x, q->max_y));
      p.line(map(q->min_x, q->max_y));
      p.line(map(q->min_x, q->min_y));
      p.close = true;
      cv.fill(p, r.color);
    } else if (const auto* g = std::get_if<vn::MarkRing>(&mk)) {
      // The last of the 33 points repeats the first, which closes the ring without the close flag.
      for (int i = 0; i <= 32; ++i) {
        const double t = 2 * std::numbers::pi * i / 32;
        const Point pt = map(g->cx + g->radius * static_cast<float>(std::cos(t)),
                             g->cy + g->radius * static_cast<float>(std::sin(t)));
        if (i == 0)
          p.begin(pt);
        else
          p.line(pt);
      }
      cv.stroke(p, r.color, 0.08f * s);
    }
  }
  const auto text = vn::text(r.symbol);
  // Symbols made only of lines, rectangles and rings are complete here.
  if (!text) return;
  // Retake is the one symbol taken from the music font, so it is that font's presence that counts
  // for it; the rest depend on the proportional face.
  const bool music = r.symbol == vn::ViolinSymbol::Retake;
  const bool loaded = music ? cv.fonts().has_music() : cv.fonts().has_proportional();
  const float size = s * vn::font_scale(r.symbol);
  if (loaded)
    cv.draw_text_centred(*text, music ? FontChoice::Music : FontChoice::Proportional, size, r.color, c);
  else
    cv.draw_text_centred(vn::ascii_fallback(r.symbol), FontChoice::Helvetica, size, r.color, c);
}

void piano_stamp(Canvas& cv, const pn::PianoStampData& r) {
  const float s = r.size / cv.z();
  const Point at = cv.page_point(r.pos.x, r.pos.y);
  // The two pedal signs are music glyphs; the other symbols are set as text.
  const bool music = r.symbol == pn::PianoSymbol::PedalDown || r.symbol == pn::PianoSymbol::PedalUp;
  const bool loaded = music ? cv.fonts().has_music() : cv.fonts().has_proportional();
  // With s = 10 a pedal sign is set at 16 and una corda at 5.5.
  const float size = s * piano_text_factor(r.symbol);
  if (loaded) {
    cv.draw_text_centred(shared::piano_stamp::label(r), music ? FontChoice::Music : FontChoice::Proportional, size, r.color,
                         at);
  } else {
    // Fingerings keep their own label in Helvetica too, since it depends on the record and not
    // just on the symbol; other families use a fixed substitute.
    const std::string text = pn::family(r.symbol) == pn::PianoStampFamily::Fingering
                                 ? shared::piano_stamp::label(r)
                                 : std::string(shared::piano_stamp::ascii_fallback(r.symbol));
    cv.draw_text_centred(text, FontChoice::Helvetica, size, r.color, at);
  }
}

}  // namespace

// The drawers that take a single record do not set a kind, so it is set here before their loops;
// glyph_stamps sets its own.
void draw_music_marks(Canvas& cv, const PageMarks& pm) {
  cv.set_kind(K::FretboardDiagram);
  for (const auto* d : pm.fretboard_diagrams) fretboard(cv, *d);
  glyph_stamps(
      cv, K::AccidentalStamp, pm.accidental_stamps,
      [](const m::AccidentalStampData& r) { return m::as_str(r.accidental); },
      [](const m::AccidentalStampData& r) { return accidental_ascii_fallback(r.accidental); });
  glyph_stamps(
      cv, K::NotationStamp, pm.notation_stamps, [](const m::NotationStampData& r) { return m::as_str(r.symbol); },
      [](const m::NotationStampData& r) { return m::ascii_fallback(r.symbol); });
  cv.set_kind(K::ViolinStamp);
  for (const auto* r : pm.violin_stamps) violin_stamp(cv, *r);
  cv.set_kind(K::PianoStamp);
  for (const auto* r : pm.piano_stamps) piano_stamp(cv, *r);
}

}  // namespace client::pdf_export
