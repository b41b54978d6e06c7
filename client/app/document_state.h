#pragma once
// The open document's surroundings: page images and their loader, the picture conversion, the
// remembered blank-page colour, the zoom debounce, the text search and what the leaving rule
// compares against.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/history/history_item.h"
#include "client/pdf/consumer.h"
#include "client/pdf/search.h"
#include "client/pdf/stream.h"
#include "shared/channel.h"
#include "ydoc/ydoc.h"

namespace client::app {

// One picture conversion's outcome.
struct PictureResult {
  struct Done {
    std::filesystem::path pdf_path;
    std::vector<uint8_t> bytes;
  };
  std::variant<Done, std::string> value;  // the failure text
};

struct BlankColor {
  bool known = false;
  std::optional<history::PaperColor> color;
};

struct SearchState {
  bool open = false;
  std::string query;
  std::vector<pdf::SearchMatch> matches;
  size_t current = 0;
  bool scroll_to_current = false;
  std::optional<std::string> error;
  // Present while a search runs; replaced by each new search, dropped when its result is taken
  // or the window closes.
  std::optional<shared::Receiver<pdf::SearchResult>> rx;
};

// How the annotation file looked when the document was opened.
enum class SidecarOrigin : uint8_t {
  None,             // no file
  Read,             // read in full
  PossiblyDamaged,  // an older layout read with bytes left over
  Unreadable,       // present but unreadable or undecodable
};

struct DocumentState {
  pdf::CurrentPageCell current_page = pdf::make_current_page_cell(0);
  pdf::PageStreams pages;  // sizes, images, the loader queue and its start, the PDF bytes
  std::vector<std::array<float, 4>> page_rects;  // screen rectangles of the last frame

  std::optional<shared::Receiver<PictureResult>> picture_rx;
  bool converting = false;

  BlankColor blank_color;
  std::optional<std::chrono::steady_clock::time_point> last_zoom_change;
  SearchState search;
  bool add_pages_open = false;
  bool blank_pages_open = false;

  // Test runs without a window: no native file dialog is shown.
  bool headless = false;

  // The leaving rule: the state vector and the delete set (as an update against that state
  // vector) when the document was opened or last saved.
  ydoc::StateVector saved_state;
  std::vector<uint8_t> saved_deletes;
  bool leave_refused = false;  // the last Quit could not save

  // The annotation file as it was read at the open, and where.
  SidecarOrigin sidecar_origin = SidecarOrigin::None;
  std::filesystem::path sidecar_read_path;
  // The local document left to open this one: where a failed load goes back to.
  std::filesystem::path previous_path;
  // The recent items as they are to be when this document's pages never load: as before its
  // open, or without it when it was reopened at start-up. None: a failed load leaves them.
  std::optional<std::vector<history::HistoryItem>> recent_if_load_fails;
};

}  // namespace client::app
