// The partner of the cross-device test: a sandboxed application object named "iOSClient" that
// reads the room code from the desktop's status file and plays the other side with the
// application's own operations, one step per frame.
#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "client/app/pdf_viewer_app.h"

namespace cross_partner {

class Partner {
 public:
  // `token`: the session token the partner joins with (the relay names members by it).
  Partner(client::app::PdfViewerApp& app, std::filesystem::path status_file, std::optional<std::string> token,
          std::string host_name = "DesktopTestHost");
  // After each frame. True once the partner has left the room.
  bool step();
  const std::string& stage() const { return stage_; }

 private:
  enum class Stage { WaitCode, Joining, Marks, WaitPresenter, Presenting, WaitErase, WaitDone, Left };
  void set(Stage s, std::string name);
  void write_marks();
  void send_framing();
  size_t host_pen_strokes() const;

  client::app::PdfViewerApp& app_;
  std::filesystem::path status_file_;
  std::string host_;
  Stage stage_id_ = Stage::WaitCode;
  std::string stage_ = "wait-code";
  std::optional<std::string> token_;
  std::string code_, comment_id_;
  bool requested_ = false;
  size_t host_strokes_seen_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_framing_, next_look_;
};

}  // namespace cross_partner
