/*
 * Draws the icons and ornaments as lines and circles through a Painter, scaled from the rectangle
 * or radius they are given. The icon functions share one signature, so a control can take one as a
 * parameter and choose its place and colour. Many of them first trim a margin with inset_box and
 * then place points as fractions of the box that is left. The y axis points down, so smaller y
 * values are higher up. Nothing is kept between calls, and string_divider alone reserves layout
 * space.
 */
#include "client/theme/icons.h"

#include "client/theme/layout.h"

#include <algorithm>
#include <cmath>

namespace client::theme {

namespace {

constexpr float kPi = 3.14159265358979323846f;

struct Box {
  float L, T, R, B, W, H;
};

// The margin is a fraction of the width on all four sides: a 20 by 20 rectangle with f = 0.2 loses
// 4 per side and leaves 12 by 12. A rectangle much flatter than it is wide would give a negative
// H.
Box inset_box(const Rect& r, float f) {
  const float w = r.width();
  const float L = r.min.x + f * w, T = r.min.y + f * w, R = r.max.x - f * w, B = r.max.y - f * w;
  return Box{L, T, R, B, R - L, B - T};
}

ImVec2 P(float x, float y) { return ImVec2(x, y); }

void seg(Painter& p, float x0, float y0, float x1, float y1, float w, Color c) {
  p.line_segment(P(x0, y0), P(x1, y1), Stroke{w, c});
}

template <size_t N>
void poly(Painter& p, const ImVec2 (&pts)[N], bool closed, float w, Color c) {
  p.polyline(std::span<const ImVec2>(pts, N), closed, Stroke{w, c});
}

// Turns a part of full alpha and an overall opacity into a byte: 0.8 at opacity 0.5 gives 102. The
// clamp comes before the cast because converting an out-of-range float to uint8_t is undefined.
uint8_t share(float part, float opacity) {
  return uint8_t(std::clamp(std::round(part * 255.0f * opacity), 0.0f, 255.0f));
}

}  // namespace

// Line width follows the icon size between limits: 1.2 up to size 15, 1.6 at size 20 and 1.8 from
// 22.5 on.
float icon_stroke(float size) { return std::clamp(0.08f * size, 1.2f, 1.8f); }

// Approximates the arc by 20 straight segments between two angles in radians. With y pointing
// down, growing angles run clockwise on screen, so pi to 2 pi is the upper half.
void arc(Painter& p, ImVec2 c, float radius, float a0, float a1, Stroke stroke) {
  ImVec2 pts[21];
  for (int i = 0; i <= 20; ++i) {
    const float a = a0 + (a1 - a0) * float(i) / 20.0f;
    pts[i] = ImVec2(c.x + radius * std::cos(a), c.y + radius * std::sin(a));
  }
  p.polyline(pts, false, stroke);
}

void icon_close(Painter& p, const Rect& r, Color c) {
  const Box b = inset_box(r, 0.32f);
  seg(p, b.L, b.T, b.R, b.B, 1.4f, c);
  seg(p, b.R, b.T, b.L, b.B, 1.4f, c);
}

void icon_trash(Painter& p, const Rect& r, Color c) {
  const Box b = inset_box(r, 0.2f);
  const float s = icon_stroke(r.width());
  const float yl = b.T + 0.2f * b.H;
  seg(p, b.L, yl, b.R, yl, s, c);
  const ImVec2 handle[] = {P(b.L + 0.34f * b.W, yl), P(b.L + 0.36f * b.W, b.T), P(b.L + 0.64f * b.W, b.T),
                           P(b.L + 0.66f * b.W, yl)};
  poly(p, handle, false, s, c);
  // The body is left open at the top because the lid line already closes it; its sides lean
  // inwards from 0.06 to 0.168 of the width.
  const ImVec2 body[] = {P(b.L + 0.06f * b.W, yl), P(b.L + 0.168f * b.W, b.B), P(b.R - 0.168f * b.W, b.B),
                         P(b.R - 0.06f * b.W, yl)};
  poly(p, body, false, s, c);
  const Color rib = with_alpha(c, 190);
  for (float fx : {0.42f, 0.58f}) seg(p, b.L + fx * b.W, yl + 0.2f * b.H, b.L + fx * b.W, b.B - 0.1f * b.H, 0.8f * s, rib);
}

void icon_folder(Painter& p, const Rect& r, Color c) {
  const Box b = inset_box(r, 0.14f);
  const float s = icon_stroke(r.width());
  const float yb = b.T + 0.22f * b.H;
  p.rect_stroke(Rect{P(b.L, yb), P(b.R, b.B)}, 2.5f, Stroke{s, c});
  // Both ends of the tab lie on the body's top edge, so the open line joins it without a gap.
  const ImVec2 tab[] = {P(b.L, yb), P(b.L + 0.14f * b.W, b.T), P(b.L + 0.48f * b.W, b.T), P(b.L + 0.58f * b.W, yb)};
  poly(p, tab, false, s, c);
}

void icon_page(Painter& p, const Rect& r, Color c) {
  const Box b = inset_box(r, 0.18f);
  const float s = icon_stroke(r.width());
  // The same length is cut off along x and y, so the folded corner runs at 45 degrees whatever the
  // page's proportions.
  const float g = 0.34f * b.W;
  const ImVec2 outline[] = {P(b.L, b.T), P(b.R - g, b.T), P(b.R, b.T + g), P(b.R, b.B), P(b.L, b.B)};
  poly(p, outline, true, s, c);
  const ImVec2 fold[] = {P(b.R - g, b.T), P(b.R - g, b.T + g), P(b.R, b.T + g)};
  poly(p, fold, false, s, c);
}

void icon_blank_doc(Painter& p, const Rect& r, Color c) {
  const float w = r.width(), h = r.height();
  // The page takes the upper left 82 percent, leaving the lower right corner for the plus sign. In
  // a square rectangle the plus ends 0.03 of the width from the edges: its centre lies 0.19 in and
  // its arms are 0.16 long.
  icon_page(p, Rect{r.min, P(r.min.x + 0.82f * w, r.min.y + 0.82f * h)}, c);
  const float pw = std::clamp(0.09f * w, 1.3f, 2.0f);
  const float px = r.max.x - 0.19f * w, py = r.max.y - 0.19f * h;
  seg(p, px - 0.16f * w, py, px + 0.16f * w, py, pw, c);
  seg(p, px, py - 0.16f * w, px, py + 0.16f * w, pw, c);
}

void icon_person(Painter& p, const Rect& r, Color c) {
  const float q = r.width() / 2, s = icon_stroke(r.width());
  const ImVec2 ctr = r.center();
  p.circle(P(ctr.x, ctr.y - 0.34f * q), 0.28f * q, TRANSPARENT, Stroke{s, c});
  // The shoulders are the upper half of a circle whose top lies 0.16 q below the centre; the head
  // ends 0.06 q above it, so the two do not touch.
  arc(p, P(ctr.x, ctr.y + 0.72f * q), 0.56f * q, kPi, 2 * kPi, Stroke{s, c});
}

void icon_room(Painter& p, const Rect& r, Color c) {
  const float q = r.width() / 2;
  const ImVec2 ctr = r.center();
  p.circle(ctr, 0.16f * q, c);
  p.circle(ctr, 0.48f * q, TRANSPARENT, Stroke{1.4f, with_alpha(c, 200)});
  p.circle(ctr, 0.82f * q, TRANSPARENT, Stroke{1.2f, with_alpha(c, 110)});
}

void icon_gear(Painter& p, const Rect& r, Color c) {
  const float q = r.width() / 2;
  const ImVec2 ctr = r.center();
  p.circle(ctr, 0.56f * q, TRANSPARENT, Stroke{1.4f, c});
  p.circle(ctr, 0.22f * q, TRANSPARENT, Stroke{1.2f, with_alpha(c, 190)});
  for (int k = 0; k < 8; ++k) {
    const float a = float(k) * kPi / 4;
    const float cs = std::cos(a), sn = std::sin(a);
    // The teeth start one point outside the ring's radius and end just within the icon: with q =
    // 10 they run from 6.6 to 9.8.
    const float r0 = 0.56f * q + 1, r1 = 0.98f * q;
    seg(p, ctr.x + r0 * cs, ctr.y + r0 * sn, ctr.x + r1 * cs, ctr.y + r1 * sn, 1.4f, c);
  }
}

void icon_jump(Painter& p, const Rect& r, Color c) {
  const Box b = inset_box(r, 0.28f);
  const float s = icon_stroke(r.width());
  seg(p, b.L, b.B, b.R, b.T, s, c);
  const ImVec2 head[] = {P(b.R - 0.62f * b.W, b.T), P(b.R, b.T), P(b.R, b.T + 0.62f * b.H)};
  poly(p, head, false, s, c);
}

void icon_lens(Painter& p, const Rect& r, Color c) {
  // The circle sits up and left of the centre to make room for the handle, which starts about 0.96
  // rr from the circle's centre and so meets its rim.
  const float rr = 0.3f * r.width(), s = icon_stroke(r.width());
  const ImVec2 ctr = r.center();
  p.circle(P(ctr.x - 0.18f * rr, ctr.y - 0.18f * rr), rr, TRANSPARENT, Stroke{s, c});
  seg(p, ctr.x + 0.5f * rr, ctr.y + 0.5f * rr, ctr.x + 1.25f * rr, ctr.y + 1.25f * rr, s, c);
}

void icon_fretboard(Painter& p, const Rect& r, Color c) {
  const Box b = inset_box(r, 0.08f);
  // The offset of 1.2 keeps this 2.2-wide line inside the box, since half of its width is 1.1.
  seg(p, b.L, b.T + 1.2f, b.R, b.T + 1.2f, 2.2f, c);
  const Color fret = with_alpha(c, 210);
  for (float y : {b.T + 0.42f * b.H, b.T + 0.72f * b.H, b.B - 0.6f}) seg(p, b.L, y, b.R, y, 0.9f, fret);
  const Color str = with_alpha(c, 180);
  for (float x : {b.L + 0.8f, b.L + 0.36f * b.W, b.L + 0.64f * b.W, b.R - 0.8f}) seg(p, x, b.T + 1.2f, x, b.B - 0.6f, 0.9f, str);
  const float dot = std::clamp(0.12f * b.W, 1.1f, 1.5f);
  // Each dot sits on an inner string, midway between two cross lines: this one in the first space,
  // the next at 0.57, halfway between 0.42 and 0.72.
  p.circle(P(b.L + 0.64f * b.W, ((b.T + 1.2f) + (b.T + 0.42f * b.H)) * 0.5f), dot, c);
  p.circle(P(b.L + 0.36f * b.W, b.T + 0.57f * b.H), dot, c);
}

void icon_accidental(Painter& p, const Rect& r, Color c) {
  const Box b = inset_box(r, 0.06f);
  // Sharp.
  for (float fx : {0.14f, 0.36f}) seg(p, b.L + fx * b.W, b.T + 0.08f * b.H, b.L + fx * b.W, b.B - 0.08f * b.H, 1.0f, c);
  seg(p, b.L + 0.04f * b.W, b.T + 0.5f * b.H, b.L + 0.46f * b.W, b.T + 0.3f * b.H, 1.5f, c);
  seg(p, b.L + 0.04f * b.W, b.T + 0.78f * b.H, b.L + 0.46f * b.W, b.T + 0.58f * b.H, 1.5f, c);
  // Flat.
  const float sx = b.L + 0.58f * b.W;
  seg(p, sx, b.T + 0.04f * b.H, sx, b.B - 0.08f * b.H, 1.1f, c);
  const float y = b.T + 0.42f * b.H, yend = b.B - 0.08f * b.H;
  const float ym = y + 0.48f * (yend - y);
  // The bowl starts and ends on the stem, so the open line forms a closed shape with it.
  const ImVec2 bowl[] = {P(sx, y), P(b.R - 0.12f * b.W, b.T + 0.48f * b.H), P(b.R - 0.04f * b.W, ym),
                         P(b.R - 0.12f * b.W, yend), P(sx, yend)};
  poly(p, bowl, false, 1.2f, c);
}

void icon_metric_ruler(Painter& p, const Rect& r, Color c) {
  const Box b = inset_box(r, 0.1f);
  const float yb = b.T + 0.72f * b.H;
  seg(p, b.L, yb, b.R, yb, 1.2f, c);
  for (int i = 0; i <= 4; ++i) {
    const float x = b.L + float(i) * b.W / 4;
    // Ticks 0, 2 and 4 are long and heavy, 1 and 3 short and thin.
    const bool major = i % 2 == 0;
    seg(p, x, yb, x, yb - (major ? 0.62f : 0.32f) * b.H, major ? 1.5f : 0.9f, c);
  }
}

// The point lies 2 from c and the arm ends 1.5 to the other side, so each arm spans 3.5 by 3.5 and
// slopes at 45 degrees.
void paint_chevron(Painter& p, ImVec2 c, bool up, Color col) {
  const float arm = up ? c.y + 1.5f : c.y - 1.5f;
  const ImVec2 tip(c.x, up ? c.y - 2 : c.y + 2);
  p.line_segment(P(c.x - 3.5f, arm), tip, Stroke{1.4f, col});
  p.line_segment(tip, P(c.x + 3.5f, arm), Stroke{1.4f, col});
}

void paint_check(Painter& p, ImVec2 at) {
  p.line_segment(P(at.x - 4.5f, at.y), P(at.x - 1.5f, at.y + 3), Stroke{1.6f, BRASS});
  p.line_segment(P(at.x - 1.5f, at.y + 3), P(at.x + 4.5f, at.y - 3.5f), Stroke{1.6f, BRASS});
}

// Line widths grow with the radius up to a cap; the outer ring, for instance, reaches its 6 points
// at r = 100. Opacity is clamped first and then scales the alpha of each part.
void rosette(Painter& p, ImVec2 c, float r, float opacity) {
  opacity = std::clamp(opacity, 0.0f, 1.0f);
  p.circle(c, r, TRANSPARENT, Stroke{std::min(0.06f * r, 6.0f), with_alpha(BRASS, share(1, opacity))});
  p.circle(c, 0.8f * r, TRANSPARENT, Stroke{std::min(0.03f * r, 3.5f), with_alpha(BRASS_LIGHT, share(0.8f, opacity))});
  p.circle(c, 0.52f * r, TRANSPARENT, Stroke{std::min(0.04f * r, 4.5f), with_alpha(rgb(0xB4763A), share(0.9f, opacity))});
  const Stroke spoke{std::min(0.02f * r, 2.0f), with_alpha(BRASS_LIGHT, share(0.55f, opacity))};
  for (int i = 0; i < 24; ++i) {
    const float a = float(i) * 2 * kPi / 24;
    const float cs = std::cos(a), sn = std::sin(a);
    // The 24 spokes, 15 degrees apart, stay between the inner ring at 0.52 r and the middle one at
    // 0.8 r.
    p.line_segment(P(c.x + 0.56f * r * cs, c.y + 0.56f * r * sn), P(c.x + 0.78f * r * cs, c.y + 0.78f * r * sn), spoke);
  }
  // Small rosettes go without the six vertical lines. They run from -0.55 r to 0.55 r in steps of
  // 0.22 r and thin out from left to right; at r = 100 the first three share the cap of 2.2 and
  // the fourth is 1.8.
  if (r >= 22) {
    const Color s = with_alpha(IVORY, share(0.3f, opacity));
    for (int i = 0; i < 6; ++i) {
      const float x = c.x + (-0.55f + 0.22f * float(i)) * r;
      p.line_segment(P(x, c.y - 1.05f * r), P(x, c.y + 1.05f * r), Stroke{std::min((0.03f - 0.004f * float(i)) * r, 2.2f), s});
    }
  }
}

Response string_divider() {
  Response resp = allocate(ImVec2(available_width(), 13), Sense::Hover);
  Painter p = painter();
  static constexpr float kThickness[6] = {1.5f, 1.32f, 1.14f, 0.96f, 0.78f, 0.6f};
  const Color c = with_alpha(EDGE, 150);
  for (int i = 0; i < 6; ++i) {
    // The sixth line starts 12 below the top and is 0.6 thick, so the set ends at 12.6, within the
    // 13 reserved.
    const float y = resp.rect.min.y + 1 + 2.2f * float(i);
    gradient_hairline(p, Rect{P(resp.rect.min.x, y), P(resp.rect.max.x, y + kThickness[i])}, c);
  }
  return resp;
}

// The index wraps after ten entries, so any value is valid: 12 gives the same fret as 2, which is
// 7.
unsigned fret_marker(unsigned index) {
  static constexpr unsigned kFrets[10] = {3, 5, 7, 9, 12, 15, 17, 19, 21, 24};
  return kFrets[index % 10];
}

void fret_inlay(Painter& p, ImVec2 c, unsigned index) {
  const Color fill = with_alpha(IVORY, 70);
  // Frets 12 and 24, at indices 4 and 9, get two dots 10 points apart; the others get one.
  if (fret_marker(index) % 12 == 0) {
    p.circle(P(c.x, c.y - 5), 2.5f, fill);
    p.circle(P(c.x, c.y + 5), 2.5f, fill);
  } else {
    p.circle(c, 2.5f, fill);
  }
}

}  // namespace client::theme
