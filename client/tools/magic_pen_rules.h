#pragma once
// The magic pen's geometry and thresholds: the dial's slices, the dwell that opens it, the
// stamp ring's glyphs and the pen's stamp ids.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "client/app/tool_type.h"
#include "shared/tools/guide_layout.h"

namespace client::magic_pen {

using tools::ToolType;

inline constexpr float kDwellTravel = 8.0f;     // points still counted as holding still
inline constexpr double kDwellSeconds = 0.3;    // hold time that opens the dial
inline constexpr float kToolDialRadius = 122.0f;
inline constexpr float kStampRingRadius = 94.0f;
inline constexpr float kDeadZone = 22.0f;       // under this no slice; exactly 22 is outside
inline constexpr float kCancelDistance = 320.0f;  // a click farther than this cancels

// The slice under the vector (dx, dy) from the centre: slice 0 centred straight up, clockwise.
std::optional<size_t> sector(size_t n, float dx, float dy);
// The slice of a dial drawn at `centre` that the pointer `p` lies in, for the press at `press`
// that opened it: none within the dead zone around either point, so a pointer still where it
// pressed picks nothing however far the dial was moved to be drawn inside the view.
std::optional<size_t> dial_sector(size_t n, shared::tools::Point centre, shared::tools::Point press,
                                  shared::tools::Point p);
// The direction of slot i of n: slot 0 straight up, clockwise.
float spoke_offset(size_t i, size_t n);

// A press's dwell: travel beyond 8 never opens; else it opens at 0.3 s, and until then the pen
// wants a repaint after the time still missing.
struct Dwell {
  enum class Kind { NotADwell, Open, Wait } kind = Kind::NotADwell;
  double repaint_after = 0.0;  // seconds, for Wait
};
Dwell classify_dwell(float travel, double held_seconds);

// What a click at (dx, dy) from an open dial's centre does: pick the slice, or cancel.
std::optional<size_t> click_pick(size_t n, float dx, float dy);

bool has_stamp_ring(ToolType tool);
// The ring's glyphs in slot order (slot = the stored value); empty for other tools.
std::vector<std::string_view> ring_glyphs(ToolType tool);
// The id prefix of the pen's stamps: "vemu", "lh", "string", "accidental"; "stamp" otherwise.
std::string_view stamp_id_prefix(ToolType tool);

}  // namespace client::magic_pen
