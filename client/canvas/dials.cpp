/*
 * Paints the ring-shaped pick menus. Most painters take the dial's centre and an offset from it,
 * ask a pick function which slot that offset selects, then draw disc, labels and highlight from
 * back to front. The painters return nothing, so the pick found here serves the display alone. The
 * pedal, fingering, keyboard, touch and guide dials fill one shared scratch list and hand it to
 * paint_piano_dial; the others draw their own rings. The harmony dial receives slots that are
 * already picked.
 */
#include "client/canvas/dials.h"

#include <array>
#include <cmath>

#include "client/model/barre_label.h"
#include "client/model/notation_dial.h"
#include "client/theme/icons.h"
#include "shared/model/stamp_pick.h"
#include "shared/piano/guide.h"
#include "shared/piano/keyboard.h"
#include "shared/piano/marks.h"
#include "shared/piano/stamps.h"

namespace client::canvas {

namespace {
namespace pn = shared::piano;
using shared::model::Accidental;
using shared::model::LhFinger;
using shared::model::StringNumber;
using shared::model::VemuFinger;

constexpr float kDeg = 3.14159265358979f / 180.0f;

// Clockwise from straight up.
ImVec2 on_ring(ImVec2 c, float r, float degrees) {
  // Screen y grows downwards, so the cosine is subtracted: 0 degrees lies above the centre and 90
  // degrees to its right.
  return ImVec2(c.x + r * std::sin(degrees * kDeg), c.y - r * std::cos(degrees * kDeg));
}

void disc_and_ring(Painter& p, ImVec2 c, float r, Color disc, float stroke = 1.5f) {
  safe_circle(p, c, r, disc);
  safe_circle(p, c, r, theme::TRANSPARENT, stroke, kDialLine);
}

void ring(Painter& p, ImVec2 c, float r, float stroke, Color col) { safe_circle(p, c, r, theme::TRANSPARENT, stroke, col); }

void close_sign(Painter& p, ImVec2 c) {
  theme::icon_close(p, Rect{ImVec2(c.x - 7, c.y - 7), ImVec2(c.x + 7, c.y + 7)}, kDialLabel);
}

// Scratch reused by the dials of one thread. It grows but does not shrink, so entries past the
// current count may hold an earlier dial's labels; callers pass on a span of exactly the count
// they reset.
thread_local std::vector<DialEntry> g_entries;
void reset_entries(size_t n) {
  if (g_entries.size() < n) g_entries.resize(n);
  for (size_t i = 0; i < n; ++i) {
    g_entries[i].label.clear();
    // Without this, a dial that sets no colours would show the hand colours left by the fingering
    // dial.
    g_entries[i].color.reset();
  }
}
}  // namespace

// The channels are already multiplied by alpha: 89 of 255 is about 35 % opacity, at which a red of
// 89 is full red.
Color dial_chosen_wash() { return theme::from_premultiplied(89, 70, 42, 89); }

Color lighten_45(shared::model::Color c) {
  // Moves a channel 45 % of its way to white and drops the fraction: 0 becomes 114, 100 becomes
  // 169 and 255 stays. The source's own alpha is not used.
  auto l = [](uint8_t v) { return uint8_t(float(v) + float(255 - v) * 0.45f); };
  return Color{l(c.r), l(c.g), l(c.b), 255};
}

void paint_piano_dial(Painter& p, ImVec2 centre, std::span<const DialEntry> entries, std::optional<size_t> chosen,
                      std::string_view centre_label) {
  safe_circle(p, centre, kPianoDialRadius, kDialDisc);
  ring(p, centre, kPianoDialRadius, 1.5f, kDialLine);
  ring(p, centre, 14, 1.0f, kDialLine);
  const size_t n = entries.size();
  for (size_t i = 0; i < n; ++i) {
    const auto [ox, oy] = pn::dial_offset(n, i);
    const ImVec2 at(centre.x + ox, centre.y + oy);
    // An empty `chosen` equals no index, so no slot is highlighted. The chosen slot ignores its
    // entry's own colour, and its wash goes down before the text that sits on it.
    if (chosen == i) {
      safe_circle(p, at, 15, dial_chosen_wash());
      paint_text_anchored(p, kCenterCenter, entries[i].label, 17, at, kDialChosen);
    } else {
      const Color c = entries[i].color ? lighten_45(*entries[i].color) : kDialLabel;
      paint_text_anchored(p, kCenterCenter, entries[i].label, 14, at, c);
    }
  }
  // With nothing chosen a middle dot replaces the centre label, whatever the caller passed.
  paint_text_anchored(p, kCenterCenter, chosen ? centre_label : std::string_view("\u00B7"), 13, centre, kDialLabel);
}

void paint_pedal_dial(Painter& p, ImVec2 centre, float dx, float dy) {
  reset_entries(5);
  for (size_t i = 0; i < 5; ++i) g_entries[i].label = shared::piano_stamp::chip_label(shared::piano_stamp::pedal_slot(i));
  const auto chosen = pn::pedal_dial_pick({dx, dy});
  // The centre label is a view into the scratch list, so the list must not be reset before
  // painting is done.
  paint_piano_dial(p, centre, std::span(g_entries.data(), 5), chosen, chosen ? std::string_view(g_entries[*chosen].label) : "");
}

void paint_fingering_dial(Painter& p, bool editorial, ImVec2 centre, float dx, float dy) {
  namespace ps = shared::piano_stamp;
  reset_entries(15);
  for (size_t i = 0; i < 15; ++i) {
    const auto [sym, hand] = ps::fingering_slot(i);
    // The ring labels leave out the editorial variant; only the centre label follows the
    // `editorial` flag.
    g_entries[i].label = ps::label(sym, hand, false);
    g_entries[i].color = ps::hand_color(hand);
  }
  const auto chosen = pn::fingering_dial_pick({dx, dy});
  // Declared outside the branch because the painter receives only a view of it, which must stay
  // valid through the call below.
  std::string centre_text;
  if (chosen) {
    const auto [sym, hand] = ps::fingering_slot(*chosen);
    centre_text = ps::label(sym, hand, editorial);
  }
  paint_piano_dial(p, centre, std::span(g_entries.data(), 15), chosen, centre_text);
}

void paint_keyboard_dial(Painter& p, ImVec2 centre, float dx, float dy) {
  namespace kb = shared::piano_keyboard;
  reset_entries(5);
  // The slot index is cast straight to the preset, so the enumerators 0 to 4 are also the ring
  // order. The ring shows the chip label, the centre the other one.
  for (size_t i = 0; i < 5; ++i) g_entries[i].label = kb::chip_label(static_cast<pn::KeyboardPreset>(i));
  const auto chosen = pn::dial_pick(5, {dx, dy});
  paint_piano_dial(p, centre, std::span(g_entries.data(), 5), chosen,
                   chosen ? kb::label(static_cast<pn::KeyboardPreset>(*chosen)) : std::string_view());
}

void paint_touch_dial(Painter& p, ImVec2 centre, float dx, float dy) {
  reset_entries(4);
  // Slot order is the enumerator order here too, so reordering TouchMark would move the labels
  // round the dial.
  for (size_t i = 0; i < 4; ++i) g_entries[i].label = shared::piano_interactive::label(static_cast<pn::TouchMark>(i));
  const auto chosen = pn::touch_dial_pick({dx, dy});
  paint_piano_dial(p, centre, std::span(g_entries.data(), 4), chosen, chosen ? std::string_view(g_entries[*chosen].label) : "");
}

void paint_piano_guide_dial(Painter& p, pn::PianoGuideKind kind, ImVec2 centre, float dx, float dy) {
  namespace pg = shared::piano_guide;
  // The slot count depends on the kind, so the reset, the loop and the span all use this one
  // value.
  const size_t n = pg::dial_len(kind);
  reset_entries(n);
  for (size_t i = 0; i < n; ++i) g_entries[i].label = pg::dial_label(kind, i);
  const auto chosen = pg::dial_pick(kind, {dx, dy});
  paint_piano_dial(p, centre, std::span(g_entries.data(), n), chosen, chosen ? pg::dial_label(kind, *chosen) : std::string_view());
}

void paint_harmony_dial(Painter& p, const pn::HarmonyDialTrack& track, const pn::HarmonyMark& armed, ImVec2 centre) {
  namespace pi = shared::piano_interactive;
  safe_circle(p, centre, kHarmonyDialRadius, kDialDisc);
  ring(p, centre, kHarmonyDialRadius, 1.5f, kDialLine);
  ring(p, centre, 76, 1.0f, kDialLine);
  ring(p, centre, 14, 1.0f, kDialLine);
  auto labels = [&](pn::HarmonyRing which, size_t n, float radius, std::optional<size_t> chosen) {
    for (size_t i = 0; i < n; ++i) {
      // Slots are spread evenly from the top: eight numerals stand 45 degrees apart, seven figures
      // about 51.4.
      const ImVec2 at = on_ring(centre, radius, 360.0f * float(i) / float(n));
      const std::string_view text = pi::ring_label(which, i);
      if (chosen == i) {
        safe_circle(p, at, 15, dial_chosen_wash());
        paint_text_anchored(p, kCenterCenter, text, 16, at, kDialChosen);
      } else {
        paint_text_anchored(p, kCenterCenter, text, 13, at, kDialLabel);
      }
    }
  };
  // Numerals sit at radius 50 and figures at 100, on either side of the dividing ring at 76.
  labels(pn::HarmonyRing::Numerals, 8, 50, track.numeral_slot);
  labels(pn::HarmonyRing::Figures, 7, 100, track.figure_slot);
  // A figure alone gives no centre label; the dot stays until a numeral is picked.
  if (!track.numeral_slot) {
    paint_text_anchored(p, kCenterCenter, "\u00B7", 12, centre, kDialLabel);
    return;
  }
  // Works on a copy so that the armed mark's other fields carry into the label. A missing figure
  // slot clears the armed figure instead of keeping it.
  pn::HarmonyMark m = armed;
  m.numeral = static_cast<pn::Numeral>(*track.numeral_slot);
  m.figure = track.figure_slot ? std::optional(static_cast<pn::Figure>(*track.figure_slot)) : std::nullopt;
  paint_text_anchored(p, kCenterCenter, pi::label(m), 12, centre, kDialLabel);
}

void paint_barre_dial(Painter& p, ImVec2 centre, float dx, float dy) {
  disc_and_ring(p, centre, kBarreDialRadius, kDeepDialDisc);
  const auto fret = barre_label::fret_from_vector(dx, dy);
  for (uint32_t i = 0; i < 15; ++i) {
    const ImVec2 at = on_ring(centre, 78, 24.0f * float(i));
    // Frets count from 1 while slots count from 0: fret 1 is at the top and fret 4 at 3 × 24 = 72
    // degrees.
    const bool chosen = fret && *fret == i + 1;
    if (chosen) safe_circle(p, at, 13, kDialDisc);
    paint_text_anchored(p, kCenterCenter, barre_label::roman(i + 1), 11, at, chosen ? kDialChosen : kDialLabel);
  }
  close_sign(p, centre);
}

void paint_notation_dial(Painter& p, ImVec2 centre, float dx, float dy) {
  disc_and_ring(p, centre, kNotationDialRadius, kDeepDialDisc);
  const auto sym = notation_dial::symbol_from_vector(dx, dy);
  for (uint32_t i = 0; i < 15; ++i) {
    const ImVec2 at = on_ring(centre, 120, 24.0f * float(i));
    const auto s = shared::model::notation_symbol_from_index(i);
    // Compares symbols rather than indices, so the highlight follows notation_symbol_from_index
    // whatever order it gives.
    const bool chosen = sym && *sym == s;
    if (chosen) safe_circle(p, at, 26, kDialDisc);
    paint_text_ink_aligned(p, kCenterCenter, shared::model::as_str(s), chosen ? 40 : 34, at, chosen ? kDialChosen : kDialLabel);
  }
  close_sign(p, centre);
}

void paint_vemu_pie_menu(Painter& p, ImVec2 centre, float dx, float dy) {
  disc_and_ring(p, centre, kFingerPieRadius, kDialDisc);
  const auto pick = shared::model::vemu_finger_from_vector(dx, dy);
  // Offsets run clockwise from the top; a negative y is up.
  static const std::array<std::pair<VemuFinger, ImVec2>, 4> kSlots = {
      {{VemuFinger::P, {0, -28}}, {VemuFinger::I, {28, 0}}, {VemuFinger::M, {0, 28}}, {VemuFinger::A, {-28, 0}}}};
  for (const auto& [f, o] : kSlots)
    paint_text_anchored(p, kCenterCenter, shared::model::as_str(f), 16, ImVec2(centre.x + o.x, centre.y + o.y),
                        pick == f ? kDialChosen : kDialLabel);
}

void paint_lh_pie_menu(Painter& p, ImVec2 centre, float dx, float dy) {
  disc_and_ring(p, centre, kFingerPieRadius, kDialDisc);
  const auto pick = shared::model::lh_finger_from_vector(dx, dy);
  static const std::array<std::pair<LhFinger, ImVec2>, 4> kSlots = {
      {{LhFinger::F1, {0, -28}}, {LhFinger::F2, {28, 0}}, {LhFinger::F3, {0, 28}}, {LhFinger::F4, {-28, 0}}}};
  for (const auto& [f, o] : kSlots)
    paint_text_anchored(p, kCenterCenter, shared::model::as_str(f), 16, ImVec2(centre.x + o.x, centre.y + o.y),
                        pick == f ? kDialChosen : kDialLabel);
  // F0 has no place on the ring: it is drawn at the centre as "0" and grows when picked.
  const bool open = pick == LhFinger::F0;
  paint_text_anchored(p, kCenterCenter, "0", open ? 16 : 13, centre, open ? kDialChosen : kDialLabel);
}

void paint_string_pie_menu(Painter& p, ImVec2 centre, float dx, float dy) {
  disc_and_ring(p, centre, kStringPieRadius, kDialDisc);
  const auto pick = shared::model::string_number_from_vector(dx, dy);
  for (uint32_t k = 0; k < 6; ++k) {
    // Enumerator values 0 to 5 run clockwise from the top in 60-degree steps, so value 3 is
    // straight down.
    const auto s = static_cast<StringNumber>(k);
    const ImVec2 at = on_ring(centre, 32, 60.0f * float(k));
    const Color c = pick == s ? kDialChosen : kDialLabel;
    ring(p, at, 10, 1.2f, c);
    paint_text_anchored(p, kCenterCenter, shared::model::as_str(s), 14, at, c);
  }
}

void paint_accidental_pie_menu(Painter& p, ImVec2 centre, float dx, float dy) {
  disc_and_ring(p, centre, kAccidentalPieRadius, kDialDisc);
  const auto pick = shared::model::accidental_from_vector(dx, dy);
  // Three points at radius 66, 120 degrees apart: 66 × sin 120° is about 57.15, and 66 × cos 120°
  // is −33, which lies below the centre on screen.
  static const std::array<std::pair<Accidental, ImVec2>, 3> kSlots = {
      {{Accidental::Sharp, {0, -66}}, {Accidental::Flat, {57.15f, 33}}, {Accidental::Natural, {-57.15f, 33}}}};
  for (const auto& [a, o] : kSlots) {
    const bool chosen = pick == a;
    paint_text_ink_aligned(p, kCenterCenter, shared::model::as_str(a), chosen ? 60 : 48,
                           ImVec2(centre.x + o.x, centre.y + o.y), chosen ? kDialChosen : kDialLabel);
  }
}

}  // namespace client::canvas
