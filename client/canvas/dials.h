#pragma once
// The radial choosers shown while a press is held: the piano dials, the harmony dial, the barre
// and notation dials and the guitar stamps' pie menus. Each highlights the slice that the
// caller's own pick function gives for the drag, so what shows is what a release places.
// Centre: the press point; (dx, dy): pointer minus centre, screen points, y down.
#include <imgui.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "client/canvas/painter.h"
#include "shared/piano/dial.h"
#include "shared/piano/records.h"

namespace client::canvas {

inline constexpr Color kDialDisc{26, 22, 19, 255};
inline constexpr Color kDeepDialDisc{20, 17, 16, 255};
inline constexpr Color kDialLine{90, 74, 56, 255};
inline constexpr Color kDialLabel{237, 228, 214, 255};
inline constexpr Color kDialChosen{255, 201, 120, 255};
// The discs' radii, screen points.
inline constexpr float kPianoDialRadius = 84, kHarmonyDialRadius = 124, kBarreDialRadius = 92,
                       kNotationDialRadius = 148, kFingerPieRadius = 40, kStringPieRadius = 46,
                       kAccidentalPieRadius = 96;
// The chosen label colour at 35 % opacity, given premultiplied as (89, 70, 42, 89).
Color dial_chosen_wash();
// c + (255 - c) * 0.45 per channel, truncated; alpha 255.
Color lighten_45(shared::model::Color c);

struct DialEntry {
  std::string label;
  std::optional<shared::model::Color> color;
};

// The generic piano dial: `chosen` is the caller's pick; `centre_label` the chosen slice's text.
void paint_piano_dial(Painter& p, ImVec2 centre, std::span<const DialEntry> entries, std::optional<size_t> chosen,
                      std::string_view centre_label);

void paint_pedal_dial(Painter& p, ImVec2 centre, float dx, float dy);
void paint_fingering_dial(Painter& p, bool editorial, ImVec2 centre, float dx, float dy);
void paint_keyboard_dial(Painter& p, ImVec2 centre, float dx, float dy);
void paint_touch_dial(Painter& p, ImVec2 centre, float dx, float dy);
void paint_piano_guide_dial(Painter& p, shared::piano::PianoGuideKind kind, ImVec2 centre, float dx, float dy);
void paint_harmony_dial(Painter& p, const shared::piano::HarmonyDialTrack& track,
                        const shared::piano::HarmonyMark& armed, ImVec2 centre);
void paint_barre_dial(Painter& p, ImVec2 centre, float dx, float dy);
void paint_notation_dial(Painter& p, ImVec2 centre, float dx, float dy);
void paint_vemu_pie_menu(Painter& p, ImVec2 centre, float dx, float dy);
void paint_lh_pie_menu(Painter& p, ImVec2 centre, float dx, float dy);
void paint_string_pie_menu(Painter& p, ImVec2 centre, float dx, float dy);
void paint_accidental_pie_menu(Painter& p, ImVec2 centre, float dx, float dy);

}  // namespace client::canvas
