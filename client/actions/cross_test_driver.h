#pragma once
// The cross-device test driver: one step per frame on the interface thread, working on the
// application object. It signs in, shares the score as a room, trades marks and the presenter
// role with the partner (known by its name only), and reports through its log, the status file,
// tagged lines and the exit code.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/api/account.h"
#include "client/api/rooms.h"
#include "client/app/pdf_viewer_app.h"
#include "client/cross_test/config.h"
#include "client/cross_test/phase.h"
#include "client/cross_test/status_file.h"
#include "client/history/history_item.h"
#include "shared/channel.h"
#include "shared/model/lines.h"
#include "shared/model/records.h"
#include "shared/model/stamps.h"

namespace client::app {

using cross_test::CrossTestConfig;
using cross_test::CrossTestPhase;

// The marks of six kinds decoded from the shared document in one read.
struct DocSnapshot {
  std::vector<shared::model::StrokeData> strokes;
  std::vector<shared::model::TextData> texts;
  std::vector<shared::model::CommentData> comments;
  std::vector<shared::model::LhStampData> lh_stamps;
  std::vector<shared::model::LigadoData> ligados;
  std::vector<shared::model::FretboardDiagramData> fretboards;

  static DocSnapshot of(const ydoc::Doc& doc);
};

// What the partner contributed besides strokes.
struct IosAnnotations {
  std::optional<std::string> comment_id;
  uint64_t lh_stamps = 0;
  uint64_t ligados = 0;
  uint64_t fretboards = 0;

  std::vector<std::string> missing() const;
  std::string text() const;  // IosAnnotations { comment_id: Some("…"), … }
};

// The partner's (0, 122, 255) strokes.
uint64_t ios_strokes(const DocSnapshot& s, const std::string& name);
IosAnnotations ios_annotations(const DocSnapshot& s, const std::string& name);
// The first queued request whose user id or user name is `name`.
std::optional<std::pair<std::string, std::string>> pending_request_from(
    const std::deque<std::pair<std::string, std::string>>& queue, const std::string& name);

class CrossTestDriver final : public TestDriver {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  using Painted = std::optional<std::vector<shared::model::Color>>;
  // The service calls of the two threads (tests replace them).
  struct Service {
    std::function<api::Outcome<api::SignupOutcome>(const std::string&, const std::string&)> email_login;
    std::function<api::RoomList(const std::string&, const history::RemoteRecentRoom&)> push_recent_room;
    std::function<api::RoomList(const std::string&, const std::string&)> delete_room;
    static Service real();
  };

  // An empty memory credential store, no start-of-session step, the host's name, and the driver
  // in the object's slot.
  static CrossTestDriver& install(PdfViewerApp& app, CrossTestConfig config);

  // One step; 0 once passed, 1 once failed.
  std::optional<int> tick(PdfViewerApp& app, const Painted& painted);

  void note(std::string_view text);
  void enter(CrossTestPhase phase);
  void fail(std::string_view text);
  std::string status_json(std::string_view status, std::optional<CrossTestPhase> phase = std::nullopt) const;
  void write_status(std::string_view status, std::optional<CrossTestPhase> phase = std::nullopt) const;
  bool action_due();

  CrossTestConfig config;
  CrossTestPhase phase = CrossTestPhase::SigningIn;
  Instant started, phase_started, next_action;
  uint64_t step = 0;
  std::vector<std::string> log;
  std::optional<std::string> room_code, failure, session_token, ios_comment_id;
  std::optional<std::filesystem::path> score_copy;
  std::optional<Instant> left_room_at;
  std::vector<std::string> outbound_strokes;
  cross_test::CrossTestMetrics metrics;
  Service service = Service::real();

 private:
  using SignInAnswer = shared::Result<auth::Identity>;
  using DeleteAnswer = shared::Status<std::string>;

  explicit CrossTestDriver(std::shared_ptr<shared::sys::Clock> clock) : clock_(std::move(clock)) {}
  Instant now() const { return clock_->steady_now(); }
  std::optional<int> step_phase(PdfViewerApp& app, const Painted& painted);
  std::string timeout_text(const PdfViewerApp& app) const;
  void signing_in(PdfViewerApp& app);
  void connecting(PdfViewerApp& app);
  void init_room(PdfViewerApp& app);
  void waiting_for_drawing(PdfViewerApp& app, const Painted& painted);
  void waiting_for_annotations(PdfViewerApp& app);
  void page_turn(PdfViewerApp& app);
  void handoff(PdfViewerApp& app);
  void presenter_moves(PdfViewerApp& app);
  void deletion_sync(PdfViewerApp& app);
  std::optional<int> teardown(PdfViewerApp& app);
  std::optional<int> finish(std::string_view text);
  // Takes the floor; false when that did not make the local user the presenter.
  bool take_floor(PdfViewerApp& app);

  std::shared_ptr<shared::sys::Clock> clock_;
  std::optional<shared::Receiver<SignInAnswer>> sign_in_rx_;
  std::optional<shared::Receiver<DeleteAnswer>> delete_rx_;
};

// Takes the driver out of the object's slot, ticks it, puts it back (dropping any driver that
// appeared meanwhile). None without a driver.
std::optional<int> tick_test_driver(PdfViewerApp& app, const CrossTestDriver::Painted& painted);

}  // namespace client::app
