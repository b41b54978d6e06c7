#pragma once
// The shell's part of the tools: the toolbar switches, the highlighter's drawing mode and the
// options bar's first tip.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "client/history/history_config.h"
#include "shared/tools/selection.h"

namespace client::app {

struct ToolbarSwitches {
  bool show_guitar_toolbar = true;
  bool show_music_toolbar = false;
  bool show_violin_toolbar = false;
  bool violin_toolbar_grouped = false;
  bool show_piano_toolbar = false;
  bool piano_toolbar_grouped = false;
  bool show_tip_bar = true;
  bool show_bottom_bar = true;

  // The saved switches; of several rows on (a hand-edited file) the first in row order stays.
  static ToolbarSwitches from(const history::HistoryConfig& c) {
    ToolbarSwitches s{c.show_guitar_toolbar, c.show_music_toolbar, c.show_violin_toolbar, c.violin_toolbar_grouped,
                      c.show_piano_toolbar,  c.piano_toolbar_grouped, c.show_tip_bar,    c.show_bottom_bar};
    bool seen = false;
    for (bool* f : {&s.show_guitar_toolbar, &s.show_music_toolbar, &s.show_violin_toolbar, &s.show_piano_toolbar}) {
      if (*f && seen) *f = false;
      seen = seen || *f;
    }
    return s;
  }
};

// The page's comment pop-up and editor, and the selected mark's context menu.
struct PageUiState {
  std::optional<std::string> open_comment_id;
  std::string comment_buffer;
  std::optional<std::string> editing_comment_id;
  std::optional<shared::tools::SelectedItem> context_target;
  std::pair<float, float> context_anchor{0.0f, 0.0f};
  std::optional<std::array<float, 4>> context_menu_box;  // x0, y0, x1, y1 as last shown
};

struct ToolState {
  ToolbarSwitches switches;
  bool plain_highlighter = true;  // cleared only when the multiply layer is installed
  uint32_t tip_index = 0;         // 0 … 5
  PageUiState page;
};

}  // namespace client::app
