#pragma once
// The status message (toast) and the open/closed state of the shell's windows.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace client::app {

inline constexpr std::chrono::milliseconds kToastLife{3000};

struct StatusMessage {
  std::string text;
  std::chrono::steady_clock::time_point at;
  bool failure = false;  // a save failure: no later success message covers it while it shows
  bool drawn = false;     // its life counts from the first frame that paints it
};

// Shown as "Newest", "Oldest" and "Position".
enum class CommentSortMode : uint8_t { Newest = 0, Oldest = 1, Position = 2 };

struct CommentsPanelState {
  bool show_comments_panel = false;
  CommentSortMode comment_sort_mode = CommentSortMode::Newest;
  std::set<std::string> read_comment_ids;
  std::optional<std::string> panel_edit_comment_id;
  std::string panel_edit_buffer;
  std::optional<std::string> pending_delete_comment_id;
  // (page, page-normalised x, y) of a comment jump whose flash waits for the board to arrive.
  std::optional<std::pair<uint16_t, std::pair<float, float>>> pending_comment_jump;
};

// The preferences window's pages, in tab order.
enum class SettingsTab : uint8_t { General = 0, DisplayBoard = 1, AutoPageTurn = 2, ToolsMarkups = 3, AccountRooms = 4 };

struct WindowFlags {
  bool update_required_open = false;
  bool about_open = false;
  bool full_screen = false;
  bool preferences_open = false;
  SettingsTab preferences_tab = SettingsTab::AutoPageTurn;  // kept across closing and reopening
  // Highest hands-free meter levels seen: eyes closed, lips left, lips right.
  std::array<float, 3> preference_peaks{};
};

struct StatusWindows {
  std::optional<StatusMessage> status;
  CommentsPanelState comments;
  WindowFlags windows;
};

}  // namespace client::app
