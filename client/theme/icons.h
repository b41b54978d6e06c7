// Painted icons (vector shapes into a rectangle in a colour), the small marks inside controls, and the
// decorations of the home screen and cards.
#pragma once
#include <imgui.h>

#include "client/theme/painter.h"
#include "client/theme/palette.h"
#include "client/theme/ui.h"

namespace client::theme {

// What icon buttons and menus take: any function of (painter, rectangle, colour).
using IconPainter = FnRef<void(Painter&, const Rect&, Color)>;

float icon_stroke(float size);
// A 21-point open polyline around `centre` from angle a0 to a1 (radians, clockwise on screen).
void arc(Painter& p, ImVec2 centre, float radius, float a0, float a1, Stroke stroke);

void icon_close(Painter& p, const Rect& r, Color c);
void icon_trash(Painter& p, const Rect& r, Color c);
void icon_folder(Painter& p, const Rect& r, Color c);
void icon_page(Painter& p, const Rect& r, Color c);
void icon_blank_doc(Painter& p, const Rect& r, Color c);
void icon_person(Painter& p, const Rect& r, Color c);
void icon_room(Painter& p, const Rect& r, Color c);
void icon_gear(Painter& p, const Rect& r, Color c);
void icon_jump(Painter& p, const Rect& r, Color c);
void icon_lens(Painter& p, const Rect& r, Color c);
void icon_fretboard(Painter& p, const Rect& r, Color c);
void icon_accidental(Painter& p, const Rect& r, Color c);
void icon_metric_ruler(Painter& p, const Rect& r, Color c);

void paint_chevron(Painter& p, ImVec2 centre, bool up, Color c);
void paint_check(Painter& p, ImVec2 at);

// The sound-hole rosette, faded by `opacity` (0..1).
void rosette(Painter& p, ImVec2 centre, float r, float opacity);
// Six graded string hairlines across the available width, 13 high (senses hover only).
Response string_divider();
unsigned fret_marker(unsigned index);
void fret_inlay(Painter& p, ImVec2 centre, unsigned index);

}  // namespace client::theme
