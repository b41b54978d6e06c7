#pragma once
// What the application object asks of its surroundings: dialogs, notifications, repaints, the
// window's width and the room-status request. Tests replace each one.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/app/room_state.h"
#include "client/pdf/search.h"
#include "client/app/update_status.h"
#include "platform/dialogs/file_dialogs.h"
#include "platform/notify/notifier.h"

namespace client::app {

struct AppServices {
  std::shared_ptr<platform::dialogs::FileDialogs> dialogs;  // none: every dialog is cancelled
  std::shared_ptr<platform::notify::Notifier> notifier;     // none: notifications are dropped
  // Asks for a frame within the delay; callable from any thread. Empty without a window.
  std::function<void(std::chrono::milliseconds)> repaint_after;
  // Puts text on the clipboard; empty without a window.
  std::function<void(const std::string&)> copy_text;
  // The window's content width in points.
  std::function<float()> content_width;
  RoomStatusPoller status_poller;  // empty: start_room_status_poll
  // Sends a crash report; empty: the crash reporter (suppressed while headless).
  std::function<void(const std::string&)> report_crash;
  // Starts one text search that sends its result; empty: pdf::spawn_search.
  std::function<void(std::shared_ptr<const std::vector<uint8_t>>, std::string, shared::Sender<pdf::SearchResult>)>
      search;
  // The executable this process was started from, read at start-up; empty when unknown.
  std::string executable_path;
  // Starts a program from its path with no arguments and does not wait; empty: start_program.
  std::function<bool(const std::string&)> start_process;
  // Starts one installation reporting on the sender (none: ask the service for the address);
  // empty: the installer thread over the executable above.
  std::function<void(updater::UpdateSender, std::optional<std::string> download_url)> self_update;

  // The desktop's dialogs and notifications, and the executable's start-up path.
  static AppServices desktop();
};

}  // namespace client::app
