#include "client/app/pdf_viewer_app.h"

#include <iostream>
#include <random>
#include <system_error>

#include "client/app/account_hooks.h"
#include "client/app/command_hooks.h"
#include "client/app/documents.h"
#include "client/app/markup_ops.h"
#include "client/crash/crash_hook.h"
#include "client/pdf/worker_gate.h"
#include "client/tools/string_tools.h"
#include "shared/sys/env.h"
#include "shared/sys/uuid.h"
#include "platform/desktop/process.h"

namespace client::app {

AppSession AppSession::fresh() {
  auto run = shared::sys::env_var("VEMU_TEST_RUN_ID");
  std::string id = run && !run->empty() ? *run + "-" + shared::sys::new_uuid_v4() : shared::sys::new_uuid_v4();
  AppSession s;
  s.folder = std::filesystem::temp_directory_path() / ("cantelior-session-" + id);
  s.remove_folder = true;
  return s;
}

AppServices AppServices::desktop() {
  AppServices s;
  s.dialogs = platform::dialogs::system_dialogs();
  s.notifier = platform::notify::desktop_notifier();
  s.executable_path = platform::desktop::startup_executable();
  return s;
}

std::unique_ptr<PdfViewerApp> PdfViewerApp::from_parts(history::HistoryManager history,
                                                       std::unique_ptr<credentials::CredentialStore> store,
                                                       AppSession session) {
  if (!session.clock) session.clock = shared::sys::system_clock();
  // The camera never starts by itself at start-up.
  history.config.hands_free.enabled = false;
  auto app = std::unique_ptr<PdfViewerApp>(new PdfViewerApp(std::move(history), std::move(session)));
  app->account.credential_store = std::move(store);
  app->account.auth = auth::AuthController(app->clock());
  app->audio.hands_free.hub().configure(app->history().config.hands_free.config);
  crash::set_crash_user(app->history().config.username);
  sync::wire_room_hooks(*app);
  wire_account_hooks(*app);
  install_landed_command_hooks(*app);
  auto [tx, rx] = shared::channel<RoomStatusMap>();
  app->room.room_status_tx = std::move(tx);
  app->room.room_status_rx = std::move(rx);
  app->tools.switches = ToolbarSwitches::from(app->history().config);
  // The armed styles, read from the user state and sanitised by their tools.
  (void)client::app::markup(*app);
  (void)client::app::strings(*app);
  thread_local std::mt19937 rng{std::random_device{}()};
  app->tools.tip_index = std::uniform_int_distribution<uint32_t>(0, 5)(rng);
  const auto now = app->clock()->steady_now();
  app->timers.last_status_poll = now - std::chrono::seconds(10);
  app->timers.last_invitation_refresh = now;
  app->timers.last_recent_rooms_refresh = now;
  return app;
}

std::unique_ptr<PdfViewerApp> PdfViewerApp::with_session(AppSession session) {
  std::error_code ec;
  if (!session.folder.empty()) {
    std::filesystem::create_directories(session.folder, ec);  // a failure shows at the first write
    std::filesystem::create_directories(session.folder / "credentials", ec);
  }
  auto history = session.folder.empty()
                     ? history::HistoryManager::create({.clock = session.clock})
                     : history::HistoryManager::at((session.folder / "history.json").string(), {.clock = session.clock});
  if (!session.user_name.empty()) history.config.username = session.user_name;
  std::unique_ptr<credentials::CredentialStore> store;
  if (session.folder.empty()) {
    store = std::make_unique<credentials::MemoryStore>();
  } else {
    store = std::make_unique<credentials::FileStore>(credentials::FileStore::in_dir(session.folder / "credentials", ""));
  }
  // Synthetic audio and a camera launcher that starts nothing.
  auto app = from_parts(std::move(history), std::move(store), std::move(session));
  app->audio.sandbox();
  return app;
}

std::unique_ptr<PdfViewerApp> PdfViewerApp::new_sandboxed() { return with_session(AppSession::fresh()); }

std::unique_ptr<PdfViewerApp> PdfViewerApp::create(StartArgs args) {
  AppSession session;
  session.services = std::move(args.services);
  auto history = history::HistoryManager::create();
  auto app = from_parts(std::move(history), credentials::default_store(), std::move(session));
  std::vector<std::filesystem::path> files(args.files.begin(), args.files.end());
  open_first_of(*app, files);
  if (!std::holds_alternative<AppMode::LocalDocument>(app->mode.value)) reopen_newest_recent(*app);
  std::cout << "[ZorvyVemu] GUI application state initialized. Rendering window..." << std::endl;
  return app;
}

PdfViewerApp::PdfViewerApp(history::HistoryManager history, AppSession session)
    : session_(std::move(session)), history_(std::make_unique<history::HistoryManager>(std::move(history))) {
  doc_ = new_doc();
  undo_mgr_ = create_undo_mgr(*doc_, session_.clock);
  mark_saved();
}

void PdfViewerApp::mark_saved() {
  document.saved_state = doc_->state_vector();
  document.saved_deletes = doc_->encode_state_as_update(document.saved_state);
}

bool PdfViewerApp::changed_since_saved() const {
  auto sv = doc_->state_vector();
  return sv != document.saved_state || doc_->encode_state_as_update(sv) != document.saved_deletes;
}

PdfViewerApp::~PdfViewerApp() {
  // Page streams and searches still running for this app stop after the page in hand.
  client::pdf::stop_workers(std::chrono::seconds(5));
  undo_mgr_.reset();
  history_->flush();
  if (session_.remove_folder && !session_.folder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(session_.folder, ec);
  }
}

std::unique_ptr<ydoc::Doc> PdfViewerApp::new_doc() const {
  ydoc::DocOptions opts;
  if (session_.client_id) opts.client_id = *session_.client_id;
  return std::make_unique<ydoc::Doc>(opts);
}

std::unique_ptr<ydoc::UndoManager> PdfViewerApp::create_undo_mgr(ydoc::Doc& doc,
                                                                 std::shared_ptr<shared::sys::Clock> clock) {
  return model::create_undo_mgr(doc, std::move(clock));
}

magic_pen::ToolList PdfViewerApp::active_magic_pen_tools() const {
  return magic_pen::offered_tools(strings.magic_pen_tools, tools.switches.show_guitar_toolbar);
}

void PdfViewerApp::adopt_snapshot(sidecar::SidecarState loaded, bool clear_undo_history) {
  sidecar_ = std::move(loaded);
  sidecar_.sync_to_doc(*doc_);
  if (clear_undo_history) undo_mgr_->clear();
}

void PdfViewerApp::refresh_snapshot_from_doc() {
  auto fresh = sidecar::SidecarState::from_doc(*doc_);
  fresh.pdf_path = std::move(sidecar_.pdf_path);
  fresh.embedded_pdf = std::move(sidecar_.embedded_pdf);
  sidecar_ = std::move(fresh);
}

bool PdfViewerApp::undo() {
  if (read_only) return false;  // received updates are undo steps too
  bool changed = undo_mgr_->undo();
  if (changed) refresh_snapshot_from_doc();
  return changed;
}

bool PdfViewerApp::redo() {
  if (read_only) return false;
  bool changed = undo_mgr_->redo();
  if (changed) refresh_snapshot_from_doc();
  return changed;
}

void PdfViewerApp::fresh_document() {
  undo_mgr_.reset();  // before the document it observes
  doc_ = new_doc();
  undo_mgr_ = create_undo_mgr(*doc_, session_.clock);
  sidecar_ = {};
  selection.reset();
  last_placed.reset();
  markup.drop_document_state();
  mark_saved();
  document.leave_refused = false;
  document.sidecar_origin = SidecarOrigin::None;
  document.sidecar_read_path.clear();
}

void PdfViewerApp::close_document() {
  fresh_document();
  mode = AppMode{};
  read_only = false;
  current_path.clear();
  document.pages.pdf_data.reset();
  document.pages.pdf_rx.reset();
  document.pages.page_sizes.clear();
  document.pages.load_started.reset();
  document.blank_color = {};
}

}  // namespace client::app
