// The application object's assembly: the user state, the credential store, every feature's hooks
// and the armed styles; the start-up's files; the teardown.
#include <iostream>
#include <random>
#include <system_error>

#include "client/actions/account_hooks.h"
#include "client/actions/command_hooks.h"
#include "client/actions/documents.h"
#include "client/actions/room_hooks.h"
#include "client/app/markup_ops.h"
#include "client/app/pdf_viewer_app.h"
#include "client/auth/auth_controller.h"
#include "client/crash/crash_hook.h"
#include "client/pdf/consumer.h"
#include "client/pdf/worker_gate.h"
#include "client/tools/string_tools.h"

namespace client::app {

std::unique_ptr<PdfViewerApp> PdfViewerApp::from_parts(history::HistoryManager history,
                                                       std::unique_ptr<credentials::CredentialStore> store,
                                                       AppSession session) {
  if (!session.clock) session.clock = shared::sys::system_clock();
  // The camera never starts by itself at start-up.
  history.config.hands_free.enabled = false;
  auto app = std::unique_ptr<PdfViewerApp>(new PdfViewerApp(std::move(history), std::move(session)));
  app->account.credential_store = std::move(store);
  app->account.auth = std::make_shared<auth::AuthController>(app->clock());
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

PdfViewerApp::~PdfViewerApp() {
  // The invitation stream's thread ends with the object.
  if (account.auth) account.auth->stop_invitation_watch();
  // Page streams and searches still running for this app stop after the page in hand.
  client::pdf::stop_workers(std::chrono::seconds(5));
  // Nor do the threads freeing the pages of documents it dropped: at the process's exit no thread
  // of ours is left running under the leak check's scan.
  client::pdf::finish_freeing();
  undo_mgr_.reset();
  history_->flush();
  // A test session's folder goes with its last holder (kept after a failure).
  if (session_.remove_folder && !session_.test_session && !session_.folder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(session_.folder, ec);
  }
}

}  // namespace client::app
