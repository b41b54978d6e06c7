#pragma once
// The application object: the shared document with its undo manager, the annotation snapshot
// that mirrors it, the mode, the user state, and one sub-record per group of fields. Headless: no
// window, no toolkit.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "client/app/account_state.h"
#include "client/app/home_state.h"
#include "client/audio/audio_state.h"
#include "client/app/app_services.h"
#include "client/app/board_state.h"
#include "client/app/document_state.h"
#include "client/app/export_state.h"
#include "client/app/live_marks_state.h"
#include "client/app/markup_state.h"
#include "client/app/presence_state.h"
#include "client/app/room_state.h"
#include "client/app/room_sync_state.h"
#include "client/app/share_window_state.h"
#include "client/app/status_windows.h"
#include "client/app/tool_state.h"
#include "client/history/history_manager.h"
#include "client/app/update_status.h"
#include "client/model/one_step_write.h"
#include "client/model/record_cache.h"
#include "client/model/root_maps.h"
#include "client/model/undo_scope.h"
#include "client/sidecar/kinds.h"
#include "client/sidecar/sidecar_state.h"
#include "client/app/insertion_state.h"
#include "client/app/string_tools_state.h"
#include "client/app/tool_type.h"
#include "client/app/toolbar_state.h"
#include "shared/sys/clock.h"
#include "ydoc/ydoc.h"

namespace shared::sys {
class TestSession;
}

namespace client::app {

struct AppMode {
  struct Home {
    bool operator==(const Home&) const = default;
  };
  struct LocalDocument {
    bool operator==(const LocalDocument&) const = default;
  };
  struct Room {
    std::string code;
    std::optional<std::string> name;
    bool is_room_host = false;  // this member hosts the room
    bool operator==(const Room&) const = default;
  };
  std::variant<Home, LocalDocument, Room> value = Home{};

  bool is_home() const { return std::holds_alternative<Home>(value); }
  bool is_room() const { return std::holds_alternative<Room>(value); }
  bool operator==(const AppMode&) const = default;
};

// A scripted run's driver, held by the application object and ticked by the shell.
struct TestDriver {
  virtual ~TestDriver() = default;
};

// What an application object is built with. A sandboxed object lives in the session's folder.
struct AppSession {
  std::filesystem::path folder;  // the session's own folder; created when missing
  std::string user_name;         // when set, the user state's user name (in memory)
  std::shared_ptr<shared::sys::Clock> clock;
  std::optional<uint64_t> client_id;  // fixed CRDT client id for reproducible updates
  AppServices services;
  bool remove_folder = false;  // the folder goes with the object (a folder not of a test session)
  // The test session the folder belongs to; the object holds it until it is dropped.
  std::shared_ptr<shared::sys::TestSession> test_session;

  // A new test session's folder.
  static AppSession fresh();
};

// What the start-up of the real application is given.
struct StartArgs {
  std::vector<std::string> files;  // the command line after the program name
  AppServices services;
};

class PdfViewerApp {
 public:
  // The one place that assembles the object around a user state.
  static std::unique_ptr<PdfViewerApp> from_parts(history::HistoryManager history,
                                                  std::unique_ptr<credentials::CredentialStore> store,
                                                  AppSession session);
  // An object isolated in the session's folder.
  static std::unique_ptr<PdfViewerApp> with_session(AppSession session);
  // with_session on a fresh folder that is removed with the object.
  static std::unique_ptr<PdfViewerApp> new_sandboxed();
  // The application's start: the user state from its usual place, the toolbar switches, the
  // files of the command line or else the newest recent item.
  static std::unique_ptr<PdfViewerApp> create(StartArgs args);
  ~PdfViewerApp();

  PdfViewerApp(const PdfViewerApp&) = delete;
  PdfViewerApp& operator=(const PdfViewerApp&) = delete;

  // Gets or creates the 22 record maps and builds the undo manager over 21 of them.
  static std::unique_ptr<ydoc::UndoManager> create_undo_mgr(ydoc::Doc& doc, std::shared_ptr<shared::sys::Clock> clock);

  ydoc::Doc& doc() { return *doc_; }
  const ydoc::Doc& doc() const { return *doc_; }
  ydoc::UndoManager& undo_mgr() { return *undo_mgr_; }
  sidecar::SidecarState& sidecar() { return sidecar_; }
  const sidecar::SidecarState& sidecar() const { return sidecar_; }

  // The one-step write of a mark into its kind's root map and the snapshot.
  template <class T>
  void write_one_step(const T& record) {
    constexpr size_t k = kind_index<T>();
    model::write_one_step(*doc_, *undo_mgr_, model::kRecordRootMaps[k], record,
                          sidecar_.*(std::get<k + sidecar::kFirstMapField>(sidecar::SidecarState::fields).ptr));
  }

  // A loaded snapshot becomes the mirror and is copied into the document; at start-up the undo
  // history is cleared afterwards so loaded marks cannot be undone.
  void adopt_snapshot(sidecar::SidecarState loaded, bool clear_undo_history);
  // Rebuilds the mirror from the document, keeping the snapshot's PDF path and bytes.
  void refresh_snapshot_from_doc();
  // Each returns whether anything changed; a change rebuilds the snapshot.
  bool undo();
  bool redo();
  // Back to the home screen with a new empty document, an empty snapshot and a new undo manager.
  void close_document();
  // A new empty document, snapshot and undo manager; mode, path and PDF stay.
  void fresh_document();
  // Everything of the open document's view and editing ends here, by every way out: the board
  // (scroll, page jumps, zoom anchor; its document number goes up), the pending zoom change, the
  // search, followed places and room page jumps, the comment pop-up and context menu, the
  // selection, dials, editors and marks half drawn. The next document reads none of it.
  void end_document_state();
  // The document as it is now counts as saved; changed_since_saved compares state vectors and
  // delete sets with that point.
  void mark_saved();
  bool changed_since_saved() const;
  // The same test against another point: a state vector and the delete set encoded at it.
  bool changed_since(const ydoc::StateVector& state, const std::vector<uint8_t>& deletes) const;

  // The tools the magic pen may produce now.
  magic_pen::ToolList active_magic_pen_tools() const;
  // Ends an open stamp dial (a guitar stamp's pie menu, a piano dial) without placing anything.
  void end_stamp_gesture();

  // Document and mode
  AppMode mode;
  bool read_only = false;  // the room lets this member only view
  std::optional<shared::tools::SelectedItem> selection;
  std::optional<shared::tools::SelectedItem> last_placed;
  std::filesystem::path current_path;
  float zoom = 1.0f;
  DocumentState document;
  BoardState board;  // current page, page jumps, viewport sends
  // The open PDF's bytes, shared with the page streams; null when none are held.
  const std::shared_ptr<const std::vector<uint8_t>>& pdf_bytes() const { return document.pages.pdf_data; }

  AccountState account;
  HomeState home;
  RoomState room;
  PresenceState presence;
  ShareWindowState share;
  PollTimers timers;
  StatusWindows status;
  RoomCommentCache room_comments;  // each room's comments as last seen, for the activity page
  updater::UpdateQueue updates;  // both ends of the update-status queue and the last status
  sync::RoomSync room_sync;  // the room connection and what the room sends
  audio::AudioState audio;  // player, audio mode byte, hands-free controller
  pdf_merge::PageInsertion insertion;  // add-pages and blank-pages dialogs, splice file seams
  pdf_export::ExportState exporting;   // an export whose worker runs, its file seam
  // The test driver's slot, empty in ordinary runs; `headless` of `document` is its switch.
  std::unique_ptr<TestDriver> test_driver;

  // Tools and editors
  tools::ToolType current_tool = tools::ToolType::None;     // the armed tool
  tools::ToolType last_noted_tool = tools::ToolType::None;  // the armed tool at the last tool-change check
  ToolbarState toolbars;   // hub memories, tip key, room button
  CommandHooks commands;   // commands other parts carry out
  ToolState tools;
  MarkupState markup;
  StringToolsState strings;  // string and rhythm tools
  LiveMarkState live;        // marks being drawn or placed, the armed barre style
  ViewFilters view;          // "Mine Only" and "Voice Layers"
  model::RecordCache record_cache;  // decoded marks of the open document

  history::HistoryManager& history() { return *history_; }
  const history::HistoryManager& history() const { return *history_; }
  // The author of new marks: the user state's user name.
  const std::string& user_name() const { return history_->config.username; }
  const std::filesystem::path& session_folder() const { return session_.folder; }
  const std::shared_ptr<shared::sys::Clock>& clock() const { return session_.clock; }
  AppServices& services() { return session_.services; }

  template <class T>
  static constexpr size_t kind_index() {
    return kind_index_impl<T>(std::make_index_sequence<model::kMarkKindCount>{});
  }

 private:
  PdfViewerApp(history::HistoryManager history, AppSession session);
  std::unique_ptr<ydoc::Doc> new_doc() const;

  template <class T, size_t... I>
  static constexpr size_t kind_index_impl(std::index_sequence<I...>) {
    size_t found = model::kMarkKindCount;
    ((std::is_same_v<T, sidecar::RecordOf<I>> ? (found = I, true) : false) || ...);
    static_assert(((std::is_same_v<T, sidecar::RecordOf<I>> ? 1 : 0) + ...) == 1, "not a mark record");
    return found;
  }

  AppSession session_;
  std::unique_ptr<history::HistoryManager> history_;
  std::unique_ptr<ydoc::Doc> doc_;
  std::unique_ptr<ydoc::UndoManager> undo_mgr_;
  sidecar::SidecarState sidecar_;
};

}  // namespace client::app
