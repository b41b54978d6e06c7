/*
 * Converts harmonic styles to records and back, then draws and hit-tests those records. An
 * artificial mark stores its stopped pitch and a natural one the pitch of its open string, so
 * style_of can work the string out again. Drawing and bounds share the same geometry, diamond and
 * label helpers, which keeps the hit box in step with what is drawn. The scale s multiplies the
 * offsets from the mark's position, and y grows downwards.
 */
#include "shared/violin/harmonic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "shared/violin/layout_builder.h"

namespace shared::violin {

namespace {

using LP = tools::Point;

constexpr std::array<std::string_view, 12> kPitchClasses = {"C",       "C\u266F", "D",       "D\u266F",
                                                            "E",       "F",       "F\u266F", "G",
                                                            "G\u266F", "A",       "A\u266F", "B"};

// "(" + pitch name + ")" into `buf`; returns its length in bytes.
size_t sounding_text(const ViolinHarmonicData& r, char (&buf)[24]) {
  // Callers check has_label first, since an empty stopped_pitch must not be dereferenced. Open A
  // with a touched fourth gives 69 + 24 = 93, which is class 9 in octave 93 / 12 - 1 = 6, so
  // "(A6)".
  const unsigned sum = std::min(static_cast<unsigned>(*r.stopped_pitch) + sounding_semitones(r.touch_interval), 255u);
  // Sums past the top MIDI note stop at 127, so the text never goes above G9.
  const auto p = static_cast<Pitch>(std::min(sum, 127u));
  const std::string_view cls = kPitchClasses[p % 12];
  const int n = std::snprintf(buf, sizeof buf, "(%.*s%d)", static_cast<int>(cls.size()), cls.data(), p / 12 - 1);
  return static_cast<size_t>(n);
}

bool has_label(const ViolinHarmonicData& r) { return r.show_sounding_pitch && r.stopped_pitch.has_value(); }

struct Geometry {
  bool dot = false;
  LP center;  // of the diamond
};

Geometry geometry(const ViolinHarmonicData& r, float x, float y, float s) {
  // The diamond of an artificial harmonic sits above the stopped note by 3.25 * s per staff step:
  // a fourth is 3 steps, so 9.75 units at scale 1.
  if (r.harmonic_type == HarmonicType::Artificial)
    return {true, {x, y - static_cast<float>(staff_steps(r.touch_interval)) * 3.25f * s}};
  return {false, {x, y}};
}

std::array<LP, 5> diamond(LP c, float s) {
  // The first corner is repeated at the end to close the polyline.
  return {LP{c.x - 4.2f * s, c.y}, LP{c.x, c.y - 3.6f * s}, LP{c.x + 4.2f * s, c.y}, LP{c.x, c.y + 3.6f * s},
          LP{c.x - 4.2f * s, c.y}};
}

LP label_pos(float x, LP c, float s) {
  const float top = c.y - 3.6f * s;
  // The centre of the text: 3.5 * s is half its height of 7 * s, and 3 * s is the gap above the
  // diamond.
  return {x, top - (3.5f * s + 3.0f * s)};
}

using tools::Extent;

// Counts characters rather than bytes, so a sharp sign, three bytes in UTF-8, widens the label
// estimate by one character only.
size_t utf8_chars(const char* p, size_t n) { return tools::utf8_length(std::string_view(p, n)); }

}  // namespace

std::string_view chip_label(TouchInterval i) {
  constexpr std::array<std::string_view, 4> t = {"Touch 8ve", "Touch 5th", "Touch 4th", "Touch M3"};
  return t[static_cast<size_t>(i) % 4];
}
uint8_t sounding_semitones(TouchInterval i) {
  // Semitones from the stopped note up to the sounding one, in enumerator order; % 4 keeps the
  // index inside the table.
  constexpr std::array<uint8_t, 4> t = {12, 19, 24, 28};
  return t[static_cast<size_t>(i) % 4];
}
uint8_t staff_steps(TouchInterval i) {
  constexpr std::array<uint8_t, 4> t = {7, 4, 3, 2};
  return t[static_cast<size_t>(i) % 4];
}
TouchInterval next(TouchInterval i) { return static_cast<TouchInterval>((static_cast<uint32_t>(i) + 1) % 4); }

std::string_view name(ViolinString s) {
  constexpr std::array<std::string_view, 4> t = {"G", "D", "A", "E"};
  return t[static_cast<size_t>(s) % 4];
}
// Strings lie a fifth apart, which gives 55, 62, 69 and 76.
Pitch open_pitch(ViolinString s) { return static_cast<Pitch>(55 + 7 * (static_cast<uint32_t>(s) % 4)); }
ViolinString next(ViolinString s) { return static_cast<ViolinString>((static_cast<uint32_t>(s) + 1) % 4); }
std::optional<ViolinString> from_open_pitch(Pitch p) {
  for (uint32_t i = 0; i < 4; ++i)
    if (open_pitch(static_cast<ViolinString>(i)) == p) return static_cast<ViolinString>(i);
  return std::nullopt;
}

namespace pitch {
Pitch clamp_stopped(Pitch p) { return std::clamp(p, kLowestStopped, kHighestStopped); }
Pitch stepped(Pitch p, int semitones) {
  // The clamp comes before the narrowing to Pitch, so 55 - 60 = -5 becomes 55 instead of wrapping
  // to 251.
  const long v = static_cast<long>(p) + static_cast<long>(semitones);
  return static_cast<Pitch>(std::clamp<long>(v, kLowestStopped, kHighestStopped));
}
std::string name(Pitch p) {
  return std::string(kPitchClasses[p % 12]) + std::to_string(static_cast<int>(p / 12) - 1);
}
}  // namespace pitch

HarmonicStyle sanitized(const HarmonicStyle& style) {
  HarmonicStyle s = style;
  s.stopped_pitch = pitch::clamp_stopped(s.stopped_pitch);
  return s;
}

Pitch stopped(const HarmonicStyle& style) {
  if (style.harmonic_type == HarmonicType::Natural) return open_pitch(style.string);
  return pitch::clamp_stopped(style.stopped_pitch);
}

ViolinHarmonicData from_style(std::string id, std::string author, uint16_t page_index, const HarmonicStyle& style,
                              model::Color color, Point pos) {
  ViolinHarmonicData r;
  r.id = std::move(id);
  r.author = std::move(author);
  r.page_index = page_index;
  r.pos = pos;
  r.color = color;
  // Identity, place and colour are set first because with_style copies them through and replaces
  // only the style's fields.
  return with_style(r, style);
}

ViolinHarmonicData with_style(const ViolinHarmonicData& record, const HarmonicStyle& style) {
  const HarmonicStyle s = sanitized(style);
  ViolinHarmonicData r = record;
  r.harmonic_type = s.harmonic_type;
  r.touch_interval = s.touch_interval;
  r.show_sounding_pitch = s.show_sounding_pitch;
  r.stopped_pitch = stopped(s);
  return r;
}

HarmonicStyle style_of(const ViolinHarmonicData& record, const HarmonicStyle& fallback) {
  HarmonicStyle s = fallback;
  s.harmonic_type = record.harmonic_type;
  s.touch_interval = record.touch_interval;
  s.show_sounding_pitch = record.show_sounding_pitch;
  // An unset pitch, or one that matches no open string, leaves the fallback's string in place. The
  // style's stopped_pitch also stays the fallback's in this branch.
  if (record.harmonic_type == HarmonicType::Natural) {
    if (record.stopped_pitch)
      if (auto str = from_open_pitch(*record.stopped_pitch)) s.string = *str;
  } else if (record.stopped_pitch) {
    s.stopped_pitch = pitch::clamp_stopped(*record.stopped_pitch);
  }
  return s;
}

std::optional<std::string> sounding_label(const ViolinHarmonicData& record) {
  if (!has_label(record)) return std::nullopt;
  char buf[24];
  const size_t n = sounding_text(record, buf);
  return std::string(buf, n);
}

void layout_at_into(tools::GuideLayout& out, const ViolinHarmonicData& r, float x, float y, float s) {
  // The builder's destructor trims what a longer previous layout left in out when this function
  // returns.
  LayoutBuilder b(out);
  const Geometry g = geometry(r, x, y, s);
  if (g.dot) b.dot({x, y}, 3.25f * s);
  auto& st = b.stroke(s);
  for (LP p : diamond(g.center, s)) st.points.push_back(p);
  if (has_label(r)) {
    char buf[24];
    const size_t n = sounding_text(r, buf);
    b.text(std::string_view(buf, n), label_pos(x, g.center, s), 7.0f * s);
  }
}

tools::GuideLayout layout_at(const ViolinHarmonicData& record, float x, float y, float s) {
  tools::GuideLayout out;
  layout_at_into(out, record, x, y, s);
  return out;
}

tools::GuideLayout layout(const ViolinHarmonicData& record, float W, float H) {
  return layout_at(record, record.pos.x * W, record.pos.y * H, 1.0f);
}

tools::Rect layout_bounds(const ViolinHarmonicData& r, float x, float y, float s) {
  Extent e;
  const Geometry g = geometry(r, x, y, s);
  // Half the stroke width, because the line is drawn that far to either side of the diamond's
  // path.
  const float h = s * 0.5f;
  for (LP p : diamond(g.center, s)) {
    e.lo(p.x - h, p.y - h);
    e.hi(p.x + h, p.y + h);
  }
  if (g.dot) {
    const float rad = 3.25f * s;
    e.lo(x - rad, y - rad);
    e.hi(x + rad, y + rad);
  }
  if (has_label(r)) {
    char buf[24];
    const size_t n = sounding_text(r, buf);
    const float size = 7.0f * s;
    const LP pos = label_pos(x, g.center, s);
    // Estimates each character at 0.6 of the text size: "(A6)" at scale 1 reaches 4 * 7 * 0.6 *
    // 0.5 = 8.4 to either side.
    const float hx = static_cast<float>(utf8_chars(buf, n)) * size * 0.6f * 0.5f;
    const float hy = size * 0.5f;
    e.lo(pos.x - hx, pos.y - hy);
    e.hi(pos.x + hx, pos.y + hy);
  }
  if (e.min_x > e.max_x) return tools::Rect{};
  return {{e.min_x, e.min_y}, {e.max_x, e.max_y}};
}

bool hit(const ViolinHarmonicData& record, float W, float H, float px, float py, float unit) {
  const tools::Rect b = layout_bounds(record, record.pos.x * W, record.pos.y * H, 1.0f);
  // Widens the box by 6 screen points. A unit that is zero, negative, infinite or NaN counts as 1.
  const float t = (std::isfinite(unit) && unit > 0.0f) ? 6.0f * unit : 6.0f;
  return b.min.x - t <= px && px <= b.max.x + t && b.min.y - t <= py && py <= b.max.y + t;
}

}  // namespace shared::violin
