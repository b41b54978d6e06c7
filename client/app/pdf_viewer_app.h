#pragma once
// The application object's core: the shared document with its undo manager, the annotation
// snapshot that mirrors it, the mode, the read-only flag and the selection. Headless: no window.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "client/app/markup_state.h"
#include "client/model/one_step_write.h"
#include "client/model/root_maps.h"
#include "client/model/undo_scope.h"
#include "client/sidecar/kinds.h"
#include "client/sidecar/sidecar_state.h"
#include "client/app/string_tools_state.h"
#include "shared/sys/clock.h"
#include "ydoc/ydoc.h"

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
    bool operator==(const Room&) const = default;
  };
  std::variant<Home, LocalDocument, Room> value = Home{};

  bool is_home() const { return std::holds_alternative<Home>(value); }
  bool is_room() const { return std::holds_alternative<Room>(value); }
  bool operator==(const AppMode&) const = default;
};

// What a sandboxed application object is built from.
struct AppSession {
  std::filesystem::path folder;  // the session's own folder; created when missing
  std::string user_name;         // author of new marks
  std::shared_ptr<shared::sys::Clock> clock;
  std::optional<uint64_t> client_id;  // fixed CRDT client id for reproducible updates
};

class PdfViewerApp {
 public:
  // An object isolated in the session's folder.
  static std::unique_ptr<PdfViewerApp> with_session(AppSession session);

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

  AppMode mode;
  bool read_only = false;  // the room lets this member only view
  std::optional<shared::tools::SelectedItem> selection;
  std::optional<shared::tools::SelectedItem> last_placed;
  MarkupState markup;
  std::filesystem::path current_path;
  std::optional<std::vector<uint8_t>> pdf_bytes;
  float zoom = 1.0f;
  StringToolsState strings;  // string and rhythm tools

  const std::string& user_name() const { return session_.user_name; }
  const std::filesystem::path& session_folder() const { return session_.folder; }
  const std::shared_ptr<shared::sys::Clock>& clock() const { return session_.clock; }

  template <class T>
  static constexpr size_t kind_index() {
    return kind_index_impl<T>(std::make_index_sequence<model::kMarkKindCount>{});
  }

 private:
  explicit PdfViewerApp(AppSession session);
  std::unique_ptr<ydoc::Doc> new_doc() const;

  template <class T, size_t... I>
  static constexpr size_t kind_index_impl(std::index_sequence<I...>) {
    size_t found = model::kMarkKindCount;
    ((std::is_same_v<T, sidecar::RecordOf<I>> ? (found = I, true) : false) || ...);
    static_assert(((std::is_same_v<T, sidecar::RecordOf<I>> ? 1 : 0) + ...) == 1, "not a mark record");
    return found;
  }

  AppSession session_;
  std::unique_ptr<ydoc::Doc> doc_;
  std::unique_ptr<ydoc::UndoManager> undo_mgr_;
  sidecar::SidecarState sidecar_;
};

}  // namespace client::app
