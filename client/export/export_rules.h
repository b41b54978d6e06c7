#pragma once
// Pure rules of the annotated export: the effective zoom, the ASCII stand-ins for fonts without
// a glyph, the ligado label corner, the polyline dasher and the piano stamp text sizes.
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/stamps.h"
#include "shared/piano/records.h"
#include "shared/tools/guide_layout.h"

namespace client::pdf_export {

using shared::tools::Point;

// "½", "⅓" and "⅔" spelt out for Helvetica ("1/2 " …); everything else unchanged.
std::string barre_label_ascii_fallback(std::string_view label);
std::string_view accidental_ascii_fallback(shared::model::Accidental a);
// "♯" → "#", then "♭" → "b".
std::string sharp_flat_ascii(std::string_view text);
bool is_ascii(std::string_view text);

// Origin of a ligado articulation label of size w × h around the curve's apex (PDF space).
Point pdf_label_corner(Point apex, float bow, float w, float h);

// Cuts a polyline into dashes; the pattern runs on across vertices.
std::vector<std::vector<Point>> dash_polyline(const std::vector<Point>& points, float dash, float gap);

// Piano stamp text size as a multiple of the stamp size.
float piano_text_factor(shared::piano::PianoSymbol s);

// True when Helvetica's encoding (WinAnsi) holds every character of the text.
bool helvetica_can_show(std::string_view text);
// Code points of UTF-8 text; a bad sequence gives U+FFFD for its first byte.
std::vector<char32_t> code_points(std::string_view text);

}  // namespace client::pdf_export
