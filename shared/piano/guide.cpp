/*
 * Turns a piano guide into strokes and texts, edits it, and finds which part of it lies under a
 * point. The build templates send each drawing to a sink: LayoutWriter writes it into a layout,
 * while NearSink only measures how close a point comes, so the body hit test follows the drawn
 * shape. Guide ends are stored as page fractions from 0 to 1, and ends_in_points scales them to
 * page units before any geometry is done. Editing functions leave their input alone and return a
 * changed copy, or nullopt when the edit is refused. Notches must stay in ascending order, since
 * drawing and dragging both rely on it.
 */
#include "shared/piano/guide.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "shared/tools/layout_sink.h"

namespace shared::piano_guide {

using tools::Point;

namespace {

constexpr float kPi = 3.1415927f;

// min / max / clamp where a NaN operand gives the other value.
float fmin2(float a, float b) { return std::fmin(a, b); }
float fmax2(float a, float b) { return std::fmax(a, b); }
// A NaN value becomes lo, because fmax drops the NaN operand; std::clamp would pass it through.
float clampf(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point mul(Point a, float k) { return {a.x * k, a.y * k}; }
float len(Point a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// Indexed by the value of SubstitutionMark, so the order must match the enum. The literals are
// split after the dash bytes because a digit right behind \x93 would be read as part of the hex
// escape.
constexpr std::array<std::string_view, 10> kSubLabels = {
    "1\xE2\x80\x93" "2", "2\xE2\x80\x93" "1", "4\xE2\x80\x93" "5", "5\xE2\x80\x93" "4", "3\xE2\x80\x93" "4",
    "4\xE2\x80\x93" "3", "1\xE2\x80\x93" "3", "1_", "3^", "4^"};
constexpr std::array<std::string_view, 5> kHandLabels = {"RH", "LH", "Up", "Down", "Split"};
constexpr std::array<std::string_view, 10> kDigits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// Length, unit direction and normal of the line from S to E.
struct Frame {
  float L;
  Point u;
  Point n;  // upper normal
};

Frame frame(Point S, Point E) {
  const Point d = sub(E, S);
  const float L = len(d);
  // Ends that nearly coincide have no direction, so a horizontal one stands in and the division by
  // a tiny L is avoided.
  const Point u = L > 0.001f ? Point{d.x / L, d.y / L} : Point{1, 0};
  // With y growing downwards this normal points up whichever way the line was drawn: u = (1, 0)
  // and u = (-1, 0) both give (0, -1). A vertical line gets the normal to the right in both
  // directions.
  const Point n = (u.x > 0 || (u.x == 0 && u.y >= 0)) ? Point{u.y, -u.x} : Point{-u.y, u.x};
  return {L, u, n};
}

template <class Sink>
void arrowhead(Sink& k, Point t, Point v, float lw) {
  // The wings start a units behind the tip and a / 2 to each side, so lw = 2 gives 8 back and 4
  // aside. This holds only if v has unit length.
  const float a = 1.5f * lw + 5.0f;
  const Point p{-v.y, v.x};
  const Point base = sub(t, mul(v, a));
  k.begin_stroke(lw, false);
  k.point(add(base, mul(p, a * 0.5f)));
  k.point(t);
  k.point(sub(base, mul(p, a * 0.5f)));
  k.end_stroke();
}

template <class Sink>
void segment(Sink& k, Point a, Point b, float lw, bool dashed) {
  k.begin_stroke(lw, dashed);
  k.point(a);
  k.point(b);
  k.end_stroke();
}

template <class Sink>
void build_pedal(Sink& k, const PianoGuideData& g, float w, float h) {
  const auto [S, E] = ends_in_points(g, w, h);
  const float lw = clamp_width(g.width);
  const float Y = S.y;
  // Notch fractions run from left to right, so the ends are sorted first; a line drawn leftwards
  // keeps its notches in the same order.
  const float x0 = fmin2(S.x, E.x), x1 = fmax2(S.x, E.x);
  k.begin_stroke(lw, g.style.half_pedal);
  k.point({x0, Y});
  // Each notch is a peak 8 high and 8 wide within the one stroke. On a line from 100 to 300, a
  // notch at 0.5 adds points at x = 196, 200 and 204. Unsorted notches would make the line double
  // back.
  for (float f : g.notches) {
    const float c = notch_x(x0, x1, f);
    k.point({c - 4, Y});
    k.point({c, Y - 8});
    k.point({c + 4, Y});
  }
  k.point({x1, Y});
  k.end_stroke();
  // The end hooks are strokes of their own, so they stay solid when half_pedal dashes the line.
  segment(k, {x0, Y - 10}, {x0, Y}, lw, false);
  segment(k, {x1, Y - 10}, {x1, Y}, lw, false);
}

template <class Sink>
void build_substitution(Sink& k, const PianoGuideData& g, float w, float h) {
  const auto [S, E] = ends_in_points(g, w, h);
  const float lw = clamp_width(g.width);
  const Frame f = frame(S, E);
  const bool dashed = g.style.dashed;
  if (auto two = fingers(g.style.substitution)) {
    k.text(kDigits[two->first % 10], S, kGuideTextSize);
    k.text(kDigits[two->second % 10], E, kGuideTextSize);
    // The shaft starts and stops 7 units from the ends to leave room for the digits. At 14 or less
    // nothing would remain of it, so only the digits are drawn.
    if (f.L > 14) {
      const Point s1 = add(S, mul(f.u, 7)), e1 = sub(E, mul(f.u, 7));
      segment(k, s1, e1, lw, dashed);
      arrowhead(k, e1, f.u, lw);
    }
    return;
  }
  const uint8_t digit = passing_finger(g.style.substitution).value_or(1);
  k.text(kDigits[digit % 10], S, kGuideTextSize);
  // Written as a negated test so that a NaN length also stops here, with just the digit drawn.
  if (!(f.L > 7)) return;
  // The bow height is 0.3 of the length, held between 4 and 16: a length of 40 gives 12, a length
  // of 100 gives 16.
  const float A = clampf(0.3f * f.L, 4, 16);
  // f.n is the upper normal, so ThumbUnder bows below the line and the other marks above it.
  const Point b = g.style.substitution == SubstitutionMark::ThumbUnder ? mul(f.n, -1) : f.n;
  const Point s1 = add(S, mul(f.u, 7));
  const Point span = sub(E, s1);
  Point p11{}, p12{};
  k.begin_stroke(lw, dashed);
  // Thirteen samples of half a sine wave: the offset is zero at both ends and A in the middle. The
  // last two samples are kept for the direction of the arrowhead.
  for (int i = 0; i <= 12; ++i) {
    const float t = static_cast<float>(i) / 12.0f;
    const Point p = add(add(s1, mul(span, t)), mul(b, A * std::sin(kPi * t)));
    if (i == 11) p11 = p;
    if (i == 12) p12 = p;
    k.point(p);
  }
  k.end_stroke();
  // The head follows the last piece of the curve, not the straight line from S to E. The lower
  // bound on the length prevents a division by zero.
  const Point d = sub(p12, p11);
  arrowhead(k, E, mul(d, 1.0f / fmax2(len(d), 0.001f)), lw);
}

template <class Sink>
void build_hand(Sink& k, const PianoGuideData& g, float w, float h) {
  const auto [S, E] = ends_in_points(g, w, h);
  const float lw = clamp_width(g.width);
  const Frame f = frame(S, E);
  const Point u = f.u;
  switch (g.style.hand) {
    case HandMark::RightBracket:
    case HandMark::LeftBracket: {
      // m points to the right, or down for a level line, whichever end was placed first. The hooks
      // therefore do not change sides when S and E are swapped.
      const Point m = (u.y > 0.001f || (std::fabs(u.y) <= 0.001f && u.x < 0)) ? Point{u.y, -u.x} : Point{-u.y, u.x};
      const bool right = g.style.hand == HandMark::RightBracket;
      const Point kk = right ? m : mul(m, -1);
      k.begin_stroke(lw, false);
      k.point(add(S, mul(kk, 6)));
      k.point(S);
      k.point(E);
      k.point(add(E, mul(kk, 6)));
      k.end_stroke();
      const std::string_view t = right ? "RH" : "LH";
      const float c = static_cast<float>(tools::utf8_length(t));
      // Distance from the line to the label centre: half the text extent along the normal, half
      // the stroke and a gap of 3. For a vertical line with lw = 2, "RH" gives 6.6 + 1 + 3 = 10.6.
      const float D = std::fabs(m.x) * (c * kGuideTextSize * 0.6f * 0.5f) + std::fabs(m.y) * (kGuideTextSize * 0.5f) +
                      lw * 0.5f + 3.0f;
      const Point M = mul(add(S, E), 0.5f);
      k.text(t, sub(M, mul(kk, D)), kGuideTextSize);
      break;
    }
    case HandMark::ClefCrossUp:
    case HandMark::ClefCrossDown: {
      const bool up = g.style.hand == HandMark::ClefCrossUp;
      bool tip_is_end;
      // The tip goes to the higher end for ClefCrossUp and the lower one for ClefCrossDown,
      // regardless of drawing order. On a level line height decides nothing, so up points at E and
      // down at S.
      if (S.y == E.y) tip_is_end = up;
      else tip_is_end = up ? (E.y < S.y) : (E.y > S.y);
      const Point B = tip_is_end ? E : S, A = tip_is_end ? S : E;
      segment(k, A, B, lw, false);
      // A line without length has no direction to point in.
      if (f.L > 0.001f) arrowhead(k, B, tip_is_end ? u : mul(u, -1), lw);
      break;
    }
    case HandMark::ChordSplit:
      segment(k, S, E, lw, true);
      segment(k, sub(S, mul(f.n, 4)), add(S, mul(f.n, 4)), lw, false);
      segment(k, sub(E, mul(f.n, 4)), add(E, mul(f.n, 4)), lw, false);
      break;
  }
}

template <class Sink>
void build(Sink& k, const PianoGuideData& g, float w, float h) {
  switch (g.kind) {
    case PianoGuideKind::PedalLine: build_pedal(k, g, w, h); break;
    case PianoGuideKind::Substitution: build_substitution(k, g, w, h); break;
    case PianoGuideKind::HandDistribution: build_hand(k, g, w, h); break;
  }
}

// Whether a point lies near what a layout would draw (the body rule of the hit test).
class NearSink {
 public:
  NearSink(Point p, float s) : p_(p), s_(s) {}
  // The guide builders emit only strokes and texts, so bands and dots need no test here.
  void band(tools::Rect, model::Color) {}
  void dot(Point, float) {}
  void begin_stroke(float width, bool) {
    // Half the stroke width plus 8 screen points. The dashed flag is ignored, so the gaps of a
    // dashed line can be hit too.
    reach_ = width * 0.5f + 8 * s_;
    count_ = 0;
  }
  void point(Point q) {
    // The first point of a stroke only sets prev_; each later one closes a segment that is tested.
    if (count_ > 0 && dist_to_segment(p_, prev_, q) <= reach_) hit_ = true;
    prev_ = q;
    ++count_;
  }
  void end_stroke() {
    if (count_ == 1 && len(sub(p_, prev_)) <= reach_) hit_ = true;
  }
  // The text box is estimated at 0.6 of the size per character, the same estimate that places the
  // hand labels.
  void text(std::string_view t, Point c, float size) {
    const float n = static_cast<float>(tools::utf8_length(t));
    if (std::fabs(p_.x - c.x) <= n * size * 0.6f * 0.5f + 8 * s_ && std::fabs(p_.y - c.y) <= size * 0.5f + 8 * s_)
      hit_ = true;
  }
  bool hit() const { return hit_; }

 private:
  Point p_;
  float s_;
  float reach_ = 0;
  Point prev_{};
  size_t count_ = 0;
  bool hit_ = false;
};

// Orders floats by their bits. Negative values have their lower 31 bits flipped, because their raw
// bits run backwards. Unlike the < operator this stays a valid ordering for std::stable_sort even
// with a NaN in the list.
bool total_less(float a, float b) {
  auto key = [](float f) {
    int32_t i = std::bit_cast<int32_t>(f);
    return i < 0 ? (i ^ 0x7FFFFFFF) : i;
  };
  return key(a) < key(b);
}

}  // namespace

float clamp_width(float v) { return std::isfinite(v) ? clampf(v, 0.5f, 6.0f) : 1.5f; }

size_t dial_len(PianoGuideKind k) {
  switch (k) {
    case PianoGuideKind::Substitution: return 10;
    case PianoGuideKind::HandDistribution: return 5;
    default: return 0;
  }
}

std::string_view label(SubstitutionMark m) {
  auto i = static_cast<size_t>(m);
  return i < kSubLabels.size() ? kSubLabels[i] : std::string_view{};
}
std::string_view label(HandMark m) {
  auto i = static_cast<size_t>(m);
  return i < kHandLabels.size() ? kHandLabels[i] : std::string_view{};
}

// The pairs follow the first seven enum values in order; later marks have a single finger and are
// covered by passing_finger.
std::optional<std::pair<uint8_t, uint8_t>> fingers(SubstitutionMark m) {
  static constexpr std::pair<uint8_t, uint8_t> t[] = {{1, 2}, {2, 1}, {4, 5}, {5, 4}, {3, 4}, {4, 3}, {1, 3}};
  auto i = static_cast<size_t>(m);
  if (i < 7) return t[i];
  return std::nullopt;
}

std::optional<uint8_t> passing_finger(SubstitutionMark m) {
  switch (m) {
    case SubstitutionMark::ThumbUnder: return 1;
    case SubstitutionMark::CrossOver3: return 3;
    case SubstitutionMark::CrossOver4: return 4;
    default: return std::nullopt;
  }
}

// The pointer is clamped to the page, and the drag is measured in page units, so the limit of 6 is
// the same in both directions on a page that is not square.
std::optional<PagePoint> placement_end(PianoGuideKind kind, PagePoint start, PagePoint pointer, float w, float h) {
  const float ex = clampf(pointer.x, 0, 1);
  if (kind == PianoGuideKind::PedalLine) {
    // A tap or very short drag still yields a pedal line, a fifth of the page wide and cut off at
    // the right edge: a start at 0.9 ends at 1.0.
    if (std::fabs(ex - start.x) * w < 6) return PagePoint{fmin2(start.x + 0.2f, 1.0f), start.y};
    return PagePoint{ex, start.y};
  }
  const float ey = clampf(pointer.y, 0, 1);
  const float dx = (ex - start.x) * w, dy = (ey - start.y) * h;
  if (std::sqrt(dx * dx + dy * dy) >= 6) return PagePoint{ex, ey};
  // Other guides get no default length; the caller learns that the drag was too short.
  return std::nullopt;
}

std::optional<PianoGuideData> with_notch_at(const PianoGuideData& g, float f) {
  if (!std::isfinite(f) || g.kind != PianoGuideKind::PedalLine) return std::nullopt;
  if (f < 0.05f || f > 0.95f || g.notches.size() >= kMaxNotches) return std::nullopt;
  // Notches keep 0.05 of the line between them: next to one at 0.50, a new one at 0.53 is refused.
  for (float n : g.notches)
    if (std::fabs(n - f) < 0.05f) return std::nullopt;
  PianoGuideData out = g;
  out.notches.push_back(f);
  std::stable_sort(out.notches.begin(), out.notches.end(), total_less);
  return out;
}

std::optional<PianoGuideData> without_notch(const PianoGuideData& g, size_t index) {
  if (index >= g.notches.size()) return std::nullopt;
  PianoGuideData out = g;
  out.notches.erase(out.notches.begin() + static_cast<std::ptrdiff_t>(index));
  return out;
}

// Inverse of notch_x: on a line from 100 to 300, x = 150 gives 0.25. Positions beyond the ends are
// clamped, and a line with almost no width gives the middle.
float notch_fraction_at(const PianoGuideData& g, float w, float, float x) {
  const float x0 = fmin2(g.start.x * w, g.end.x * w), x1 = fmax2(g.start.x * w, g.end.x * w);
  if (x1 - x0 < 0.001f) return 0.5f;
  return clampf((x - x0) / (x1 - x0), 0, 1);
}

// dx and dy are page fractions. s and e refer into the copy, so g is not changed.
PianoGuideData moved(const PianoGuideData& g, PianoGuidePart part, float dx, float dy) {
  PianoGuideData out = g;
  auto& s = out.start;
  auto& e = out.end;
  switch (part.kind) {
    case PianoGuidePart::Kind::Start: s = {clampf(s.x + dx, 0, 1), clampf(s.y + dy, 0, 1)}; break;
    case PianoGuidePart::Kind::End: e = {clampf(e.x + dx, 0, 1), clampf(e.y + dy, 0, 1)}; break;
    case PianoGuidePart::Kind::Notch: {
      const size_t i = part.notch;
      auto& n = out.notches;
      // A page fraction becomes a line fraction by dividing by the span: dx = 0.1 on a line
      // covering half the page moves the notch by 0.2.
      const float span = std::fabs(e.x - s.x);
      if (i < n.size() && span > 0.000001f) {
        const float lo = i > 0 ? n[i - 1] + 0.05f : 0.05f;
        const float hi = i + 1 < n.size() ? n[i + 1] - 0.05f : 0.95f;
        // A notch stops 0.05 short of its neighbours, which keeps the list sorted and its index
        // valid during a drag. If the neighbours leave no room, it stays put.
        if (lo <= hi) n[i] = clampf(n[i] + dx / span, lo, hi);
      }
      break;
    }
    case PianoGuidePart::Kind::Body: {
      // The shift is limited once for both ends, so the shape is kept at the page edge. With x at
      // 0.2 and 0.9, dx = 0.3 is cut to 0.1.
      const float mx = clampf(dx, -fmin2(s.x, e.x), 1 - fmax2(s.x, e.x));
      const float my = clampf(dy, -fmin2(s.y, e.y), 1 - fmax2(s.y, e.y));
      s = {s.x + mx, s.y + my};
      e = {e.x + mx, e.y + my};
      break;
    }
  }
  // A pedal line stays level at the start's height, so dragging its end up or down has no effect.
  if (out.kind == PianoGuideKind::PedalLine) e.y = s.y;
  return out;
}

PianoGuideStyle with_dial_pick(const PianoGuideStyle& s, PianoGuideKind kind, size_t slot) {
  PianoGuideStyle out = s;
  if (kind == PianoGuideKind::Substitution && slot <= 9) out.substitution = static_cast<SubstitutionMark>(slot);
  if (kind == PianoGuideKind::HandDistribution && slot <= 4) out.hand = static_cast<HandMark>(slot);
  return out;
}

std::string badge(const PianoGuideStyle& s, PianoGuideKind kind) {
  switch (kind) {
    case PianoGuideKind::PedalLine: return s.half_pedal ? "Ped. \xC2\xBD" : "Ped.";
    case PianoGuideKind::Substitution: return std::string(label(s.substitution));
    case PianoGuideKind::HandDistribution: return std::string(label(s.hand));
  }
  return {};
}

std::string_view dial_label(PianoGuideKind kind, size_t slot) {
  if (kind == PianoGuideKind::Substitution && slot < 10) return label(static_cast<SubstitutionMark>(slot));
  if (kind == PianoGuideKind::HandDistribution && slot < 5) return label(static_cast<HandMark>(slot));
  return {};
}

std::optional<size_t> dial_pick(PianoGuideKind kind, piano::DragVector v) {
  const size_t n = dial_len(kind);
  // Pedal lines have no guide dial, so no slot count reaches the division of the circle.
  if (n == 0) return std::nullopt;
  return piano::dial_pick(n, v);
}

std::pair<Point, Point> ends_in_points(const PianoGuideData& g, float w, float h) {
  const Point S{g.start.x * w, g.start.y * h};
  const float ey = g.kind == PianoGuideKind::PedalLine ? g.start.y : g.end.y;
  return {S, Point{g.end.x * w, ey * h}};
}

// Projects p onto the line and clamps t to 0..1, so beyond an end the distance is taken to that
// end. Coinciding ends are handled first to avoid dividing by zero.
float dist_to_segment(Point p, Point a, Point b) {
  const Point ab = sub(b, a);
  const float l2 = ab.x * ab.x + ab.y * ab.y;
  if (l2 <= 0) return len(sub(p, a));
  const float t = clampf(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / l2, 0, 1);
  return len(sub(p, add(a, mul(ab, t))));
}

float notch_x(float x0, float x1, float fraction) { return x0 + fraction * (x1 - x0); }

void layout_into(const PianoGuideData& g, float w, float h, tools::GuideLayout& out) {
  tools::LayoutWriter k(out);
  build(k, g, w, h);
}
void pedal_layout(const PianoGuideData& g, float w, float h, tools::GuideLayout& out) {
  tools::LayoutWriter k(out);
  build_pedal(k, g, w, h);
}
void substitution_layout(const PianoGuideData& g, float w, float h, tools::GuideLayout& out) {
  tools::LayoutWriter k(out);
  build_substitution(k, g, w, h);
}
void hand_layout(const PianoGuideData& g, float w, float h, tools::GuideLayout& out) {
  tools::LayoutWriter k(out);
  build_hand(k, g, w, h);
}

tools::GuideLayout layout(const PianoGuideData& g, float w, float h) {
  tools::GuideLayout out;
  layout_into(g, w, h, out);
  return out;
}

std::optional<PianoGuidePart> hit(const PianoGuideData& g, float w, float h, float x, float y, float s) {
  if (!std::isfinite(s) || !(s > 0)) s = 1;
  const float tol = 10 * s;
  const Point p{x, y};
  const auto [S, E] = ends_in_points(g, w, h);
  // Ends are tested before notches and the body, whose area overlaps theirs; otherwise they could
  // not be grabbed. When both ends are in reach, the end wins over the start.
  if (len(sub(p, E)) <= tol) return PianoGuidePart::end();
  if (len(sub(p, S)) <= tol) return PianoGuidePart::start();
  if (g.kind == PianoGuideKind::PedalLine) {
    const float x0 = fmin2(S.x, g.end.x * w), x1 = fmax2(S.x, g.end.x * w);
    // The part stores the notch index in a uint8_t, so larger indexes cannot be reported.
    const size_t n = std::min<size_t>(g.notches.size(), 255);
    for (size_t i = 0; i < n; ++i) {
      // The target is halfway up the peak, which is 8 high.
      const Point c{notch_x(x0, x1, g.notches[i]), S.y - 4};
      if (len(sub(p, c)) <= tol) return PianoGuidePart::at_notch(static_cast<uint8_t>(i));
    }
  }
  NearSink near(p, s);
  build(near, g, w, h);
  if (near.hit()) return PianoGuidePart::body();
  return std::nullopt;
}

}  // namespace shared::piano_guide
