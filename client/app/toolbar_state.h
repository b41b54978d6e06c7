#pragma once
// The toolbars' fields on the application object: the hub memories, the tip's key, the room
// button's rectangle, and the table of command hooks that other parts of the application fill.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/app/tool_type.h"

namespace client::app {

class PdfViewerApp;

// Commands the menus, keys and bars offer but other parts carry out. An empty hook draws its entry
// or button disabled, and its shortcut is consumed and does nothing.
struct CommandHooks {
  using Hook = std::function<void(PdfViewerApp&)>;
  Hook save;               // Save (Ctrl+S)
  Hook save_as;            // Save As... (Ctrl+Shift+S)
  Hook export_pdf;         // Export to PDF
  Hook add_pages;          // Add Pages...
  Hook insert_blank_page;  // Insert Blank Page...
  Hook share_room;         // the share shortcut and the bottom bar's Share: compose or show the room
  Hook open_room_window;   // the menu's Share Room, Connected Users and the room button
  Hook request_present;
  Hook start_presenting;
  Hook stop_presenting;
  Hook about;  // About Cantelior

  // Document commands the features call back into.
  std::function<void(PdfViewerApp&, std::vector<uint8_t> bytes)> load_pdf;
  std::function<bool(PdfViewerApp&)> save_annotations;  // false: the save failed and said why
  // Readies the annotation file beside the score for a write done elsewhere; an error text when
  // it must not be written.
  std::function<std::optional<std::string>(PdfViewerApp&)> prepare_annotation_save;
  std::function<void(PdfViewerApp&, const std::filesystem::path&)> open_file_path;
};

struct WidgetRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const WidgetRect&) const = default;
};

struct ToolbarState {
  tools::HubMemory hubs;
  // The armed tool and whether a mark was selected when the tip was last rolled.
  tools::ToolType tip_key_tool = tools::ToolType::None;
  bool tip_key_selected = true;
  // A uniform whole number below n (n > 0); empty: the interface thread's own generator.
  std::function<uint64_t(uint64_t n)> random_below;
  // The Share or room button's rectangle in the last frame that drew one.
  std::optional<WidgetRect> room_button_rect;
  // Heights the bars took this frame at the top and at the bottom of the window (the board's
  // area lies between them).
  float top_bars_height = 0;
  float bottom_bar_height = 0;
};

}  // namespace client::app
