#pragma once
// What the page painter shows besides the stored marks: the stroke and voice highlight being
// drawn, the placement drags of the line-like tools, the armed pen, highlighter and barre styles,
// and the view filters of the View menu ("Mine Only", "Voice Layers").
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/model/basic.h"
#include "shared/model/records.h"

namespace client::app {

// The origin of the live copies of a stroke being drawn; the undo manager never records them.
inline constexpr const char* kLiveDrawOrigin = "live_draw";

// (page index, page-normalised point).
using LivePlace = std::pair<uint16_t, shared::model::PagePoint>;

// A press-and-drag placement: the pending start and the current end.
struct PlacementDrag {
  std::optional<LivePlace> start;
  std::optional<LivePlace> end;
  void clear() {
    start.reset();
    end.reset();
  }
};

struct ArmedStrokeStyle {
  shared::model::Color color{255, 0, 0, 255};
  float thickness = 2.0f;
};

struct ArmedBarreStyle {
  shared::model::Color color{255, 0, 0, 255};
  float thickness = 2.0f;
  std::string fraction;      // normalised: "", "1/2", …
  std::string prefix = "C";  // normalised
};

struct LiveMarkState {
  // The stroke being drawn by the pen or highlighter: its id, page-normalised points, colour,
  // thickness and page. The stored copy under the same id is not painted.
  std::optional<shared::model::StrokeData> current_stroke;
  // The voice highlight being drawn: page and page-normalised points.
  std::optional<std::pair<uint16_t, std::vector<shared::model::PagePoint>>> pending_voice_mark;
  PlacementDrag barre_drag, ligado_drag, ruler_drag, violin_guide_drag, piano_guide_drag;
  ArmedStrokeStyle pen_style;
  ArmedStrokeStyle highlighter_style{{255, 255, 0, 128}, 15.0f};
  ArmedBarreStyle barre_style;
};

struct ViewFilters {
  bool mine_only = false;           // paint only marks whose author is the local user
  bool voice_layer_filter = false;  // paint only the chosen voice's highlights
  uint8_t voice_layer = 1;          // 1 Melody, 2 Bass, 3 Inner
};

}  // namespace client::app
