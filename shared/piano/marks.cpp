/*
 * Draws touch and harmony marks as strokes and short texts, and derives their names, bounds and
 * hit boxes. The geometry is written once, as templates over a sink: build picks the touch or
 * harmony routine, and the sink either records a display list or measures bounds. The hit test
 * uses those same bounds, so a change to a shape carries over to its touch area. Label tables are
 * indexed by enumerator value, which ties their order to the enumerations in records.h.
 */
#include "shared/piano/marks.h"

#include <array>
#include <cmath>

#include "shared/tools/layout_sink.h"

namespace shared::piano_interactive {

using tools::Point;

namespace {

constexpr float kPi = 3.1415927f;

constexpr std::array<std::string_view, 4> kTouchLabels = {"Drop", "Lift", "Roll", "Cant."};
constexpr std::array<std::string_view, 8> kNumeralLabels = {"I", "ii", "iii", "IV", "V", "V7", "vi", "vii\xC2\xB0"};
// Differs from the dial table in one entry: V7 is written as plain V here, because figures()
// supplies its 7 as a separate raised digit.
constexpr std::array<std::string_view, 8> kNumeralTexts = {"I", "ii", "iii", "IV", "V", "V", "vi", "vii\xC2\xB0"};
constexpr std::array<std::string_view, 7> kFigureLabels = {"6", "6/4", "7", "6/5", "4/3", "4/2", "Cad."};
// The leading space is part of each entry, since label() appends it straight to the numeral: "I"
// becomes "I 6/4".
constexpr std::array<std::string_view, 7> kFigureSuffix = {" 6", " 6/4", " 7", " 6/5", " 4/3", " 4/2", " cad. 6/4"};
constexpr std::array<std::string_view, 5> kVoiceLetters = {"", "S", "A", "T", "B"};
constexpr std::array<std::string_view, 5> kVoiceChips = {"Voice \xE2\x80\x93", "Voice S", "Voice A", "Voice T",
                                                         "Voice B"};
constexpr std::array<std::string_view, 10> kDigits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// Looks a text up by the enumerator's value. A value past the end of the table gives an empty view
// instead of reading out of bounds.
template <class A, class E>
std::string_view at(const A& arr, E e) {
  auto i = static_cast<size_t>(e);
  return i < arr.size() ? arr[i] : std::string_view{};
}

// Estimates the width as 0.6 of the size per character, without asking a font. Five characters at
// size 11 come to 33.
float text_width(std::string_view s, float size) {
  return static_cast<float>(tools::utf8_length(s)) * size * 0.6f;
}

// Triangle with its base at y - h/2 and its tip at y + h/2. The display list gets strokes and no
// filled shape, so eight horizontal strokes stand in for the fill before the outline goes on top.
template <class Sink>
void wedge(Sink& k, float x, float y, float hw, float h, float w) {
  for (int i = 0; i < 8; ++i) {
    // Half-width fraction at the middle of strip i: 15/16 for the first, 13/16 for the second,
    // down to 1/16 at the tip.
    const float f = static_cast<float>(15 - 2 * i) / 16.0f;
    const float yy = y - h / 2 + (static_cast<float>(i) + 0.5f) * h / 8;
    // Each stroke is 15% thicker than its strip, so neighbours overlap and leave no gaps.
    k.begin_stroke(h / 8 * 1.15f, false);
    k.point({x - hw * f, yy});
    k.point({x + hw * f, yy});
    k.end_stroke();
  }
  k.begin_stroke(w, false);
  k.point({x - hw, y - h / 2});
  k.point({x + hw, y - h / 2});
  k.point({x, y + h / 2});
  k.point({x - hw, y - h / 2});
  k.end_stroke();
}

// Appends the 13 points of a half ellipse to the open stroke; returns its last point.
template <class Sink>
Point half_arc(Sink& k, float cx, float cy, float rx, float ry, float d) {
  Point last{};
  for (int i = 0; i <= 12; ++i) {
    // The angle runs from pi down to 0, so the points go from the left end to the right end. With
    // d = -1 the arc bulges towards smaller y, with d = 1 towards larger y.
    const float a = kPi * (1.0f - static_cast<float>(i) / 12.0f);
    last = {cx + rx * std::cos(a), cy + d * ry * std::sin(a)};
    k.point(last);
  }
  return last;
}

template <class Sink>
void ring(Sink& k, float cx, float cy, float r, float width) {
  k.begin_stroke(width, false);
  // Step 20 lands on the angle of step 0 again, which closes the circle.
  for (int i = 0; i <= 20; ++i) {
    const float t = static_cast<float>(i) * piano::kTwoPi / 20.0f;
    k.point({cx + r * std::cos(t), cy + r * std::sin(t)});
  }
  k.end_stroke();
}

template <class Sink>
void touch_layout(Sink& k, TouchMark t, float x, float y, float s) {
  const float w = 0.08f * s;
  switch (t) {
    case TouchMark::ArmDrop: wedge(k, x, y, 0.35f * s, 0.7f * s, w); break;
    case TouchMark::WristLift: {
      k.begin_stroke(w, false);
      Point p = half_arc(k, x, y + 0.2f * s, 0.4f * s, 0.5f * s, -1.0f);
      k.end_stroke();
      k.begin_stroke(w, false);
      // Arrow head on the arc's right end p, drawn as one stroke through the tip. At s = 20 the
      // arc ends at (x + 8, y + 4) and the barbs start at (x + 5.6, y) and (x + 10.4, y).
      k.point({p.x - 0.12f * s, p.y - 0.2f * s});
      k.point(p);
      k.point({p.x + 0.12f * s, p.y - 0.2f * s});
      k.end_stroke();
      break;
    }
    case TouchMark::DropRoll:
      wedge(k, x - 0.25f * s, y - 0.2f * s, 0.18f * s, 0.36f * s, w);
      k.begin_stroke(w, false);
      half_arc(k, x, y + 0.1f * s, 0.42f * s, 0.25f * s, 1.0f);
      k.end_stroke();
      break;
    case TouchMark::Cantabile: {
      const float hh = 0.35f * s;
      // The frame follows the estimated text width. At s = 20 the text is 33 wide, so hw is 2.4 +
      // 16.5 = 18.9.
      const float hw = 0.12f * s + text_width("cant.", 0.55f * s) / 2;
      k.begin_stroke(w, false);
      k.point({x - hw, y - hh});
      k.point({x + hw, y - hh});
      k.point({x + hw, y + hh});
      k.point({x - hw, y + hh});
      k.point({x - hw, y - hh});
      k.end_stroke();
      k.text("cant.", {x, y}, 0.55f * s);
      break;
    }
  }
}

// Sets numeral, figures and voice ring in a row from left to right, with the row as a whole
// centred on x. Widths are added up first because the left edge depends on the total. For V7
// without voice at s = 20 the row is 9.6 + 1.6 + 6 = 17.2 wide, so it starts at x - 8.6.
template <class Sink>
void harmony_layout(Sink& k, const HarmonyMark& h, float x, float y, float s) {
  const float half = 0.5f * s;
  const float gap = 0.08f * s;
  const float R = 0.8f * s;
  const float c = 0.3f * s;
  const auto figs = figures(h);
  float fw = 0, fig_block = 0;
  if (figs) {
    // The remainder keeps the index inside the ten-entry digit table.
    const float up = text_width(kDigits[figs->upper % 10], half);
    const float lo = figs->lower ? text_width(kDigits[*figs->lower % 10], half) : 0.0f;
    fw = up > lo ? up : lo;
    fig_block = fw + gap;
  }
  const bool chip = h.voice != VoiceBalance::None;
  const float chip_block = chip ? 2 * c + gap : 0.0f;
  const std::string_view num = text(h.numeral);
  const float M = text_width(num, R);
  const float left = x - (fig_block + M + chip_block) / 2;
  k.text(num, {left + M / 2, y}, R);
  float run = left + M;
  if (figs) {
    const float fx = left + M + gap + fw / 2;
    // The upper figure sits half a line above the centre even when it stands alone, so a single 7
    // reads as raised.
    k.text(kDigits[figs->upper % 10], {fx, y - half / 2}, half);
    if (figs->lower) k.text(kDigits[*figs->lower % 10], {fx, y + half / 2}, half);
    run = left + M + gap + fw;
  }
  if (chip) {
    const float ccx = run + gap + c;
    ring(k, ccx, y, c, 0.75f * gap);
    k.text(letter(h.voice), {ccx, y}, 1.3f * c);
  }
  // Hangs below the numeral and takes no part in the row width, so it does not shift the centring.
  if (cadential(h)) k.text("cad.", {left + M / 2, y + 0.9f * R}, half);
}

float usable_size(float size) { return (std::isfinite(size) && size > 0) ? size : 20.0f; }

template <class Sink>
void build(Sink& k, const PianoMark& m, float x, float y, float size) {
  const float s = usable_size(size);
  if (auto* t = std::get_if<piano::TouchVariant>(&m)) touch_layout(k, t->touch, x, y, s);
  else harmony_layout(k, std::get<piano::HarmonyVariant>(m).harmony, x, y, s);
}

// A NaN operand loses to the other one; only two NaNs give NaN, which hit() then replaces with its
// minimum.
float larger_abs(float a, float b) {
  a = std::fabs(a);
  b = std::fabs(b);
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

}  // namespace

std::string_view label(TouchMark t) { return at(kTouchLabels, t); }
std::string_view label(Numeral n) { return at(kNumeralLabels, n); }
std::string_view text(Numeral n) { return at(kNumeralTexts, n); }
std::string_view label(Figure f) { return at(kFigureLabels, f); }
std::string_view chip_label(VoiceBalance v) { return at(kVoiceChips, v); }
std::string_view letter(VoiceBalance v) { return at(kVoiceLetters, v); }
// Steps through the five values and wraps, so Bass (4) goes back to None (0).
VoiceBalance next(VoiceBalance v) { return static_cast<VoiceBalance>((static_cast<uint32_t>(v) + 1) % 5); }

// An explicit figure wins over the 7 implied by the numeral: V7 with Six yields 6, and V7 without
// a figure yields 7.
std::optional<Figures> figures(const HarmonyMark& h) {
  if (!h.figure) {
    if (h.numeral == Numeral::V7) return Figures{7, std::nullopt};
    return std::nullopt;
  }
  switch (*h.figure) {
    case Figure::Six: return Figures{6, std::nullopt};
    case Figure::SixFour: return Figures{6, 4};
    case Figure::Seven: return Figures{7, std::nullopt};
    case Figure::SixFive: return Figures{6, 5};
    case Figure::FourThree: return Figures{4, 3};
    case Figure::FourTwo: return Figures{4, 2};
    case Figure::Cad64: return Figures{6, 4};
  }
  return std::nullopt;
}

// Examples: V7 alone gives "V7", V7 with SixFive gives "V 6/5", and a voice adds a middle dot and
// its letter.
std::string label(const HarmonyMark& h) {
  std::string s(text(h.numeral));
  if (h.figure) s += at(kFigureSuffix, *h.figure);
  else if (h.numeral == Numeral::V7) s += "7";
  if (h.voice != VoiceBalance::None) {
    s += " \xC2\xB7 ";
    s += letter(h.voice);
  }
  return s;
}

std::string label(const PianoMark& m) {
  if (auto* t = std::get_if<piano::TouchVariant>(&m)) return std::string(label(t->touch));
  return label(std::get<piano::HarmonyVariant>(m).harmony);
}

// Touch marks have no voice and give no result. Otherwise the copy differs from d in the voice
// alone and keeps the same id.
std::optional<PianoMarkData> with_voice(const PianoMarkData& d, VoiceBalance v) {
  if (piano::is_touch(d.mark)) return std::nullopt;
  PianoMarkData out = d;
  std::get<piano::HarmonyVariant>(out.mark).harmony.voice = v;
  return out;
}

void layout_into(const PianoMark& m, float x, float y, float size, tools::GuideLayout& out) {
  tools::LayoutWriter w(out);
  build(w, m, x, y, size);
}

tools::GuideLayout layout(const PianoMark& m, float x, float y, float size) {
  tools::GuideLayout out;
  layout_into(m, x, y, size, out);
  return out;
}

tools::Rect layout_bounds(const PianoMark& m, float x, float y, float size) {
  tools::BoundsSink b;
  build(b, m, x, y, size);
  return b.result();
}

bool hit(const PianoMark& m, float cx, float cy, float scaled_size, float px, float py) {
  // Measured around the origin, so the larger absolute edge on each axis is the reach from the
  // centre. A "cad." text below the numeral therefore extends the box equally upwards.
  const tools::Rect r = layout_bounds(m, 0, 0, scaled_size);
  float hw = larger_abs(r.min.x, r.max.x);
  float hh = larger_abs(r.min.y, r.max.y);
  // The negated comparison also catches NaN, which a plain "less than 8" would let through.
  if (!(hw >= 8.0f)) hw = 8.0f;
  if (!(hh >= 8.0f)) hh = 8.0f;
  return std::fabs(px - cx) <= hw && std::fabs(py - cy) <= hh;
}

std::string_view ring_label(piano::HarmonyRing ring, size_t slot) {
  if (ring == piano::HarmonyRing::Numerals) return slot < 8 ? kNumeralLabels[slot] : std::string_view{};
  return slot < 7 ? kFigureLabels[slot] : std::string_view{};
}

// Slots are cast straight to the enumerations, so dial order and enumerator order must match.
// Without a valid numeral there is no result; a figure slot beyond 6 just leaves the figure empty.
std::optional<ResolvedHarmony> resolve(const piano::HarmonyDialTrack& t) {
  if (!t.numeral_slot || *t.numeral_slot > 7) return std::nullopt;
  ResolvedHarmony r;
  r.numeral = static_cast<Numeral>(*t.numeral_slot);
  if (t.figure_slot && *t.figure_slot < 7) r.figure = static_cast<Figure>(*t.figure_slot);
  return r;
}

}  // namespace shared::piano_interactive
