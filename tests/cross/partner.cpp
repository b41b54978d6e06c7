/*
 * Plays the other device's part in the cross-device run, as a chain of stages that advances by at
 * most one per call of step(). The room code read from the desktop's status file leads into the
 * room, where the partner writes its marks, asks for the presenter role and sends a fixed framing
 * while it holds it. Once the desktop has taken the role back and erased a stroke, the partner
 * deletes its own comment in answer, then waits for the closing text and leaves. The stages meet
 * the desktop only through the status file, the shared document and the room's state.
 */
#include "tests/cross/partner.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "client/actions/cross_test_driver.h"
#include "client/actions/presenter_role.h"
#include "client/comments/comment_records.h"
#include "client/sync/room_sync.h"
#include "shared/messages/messages.h"
#include "shared/sys/uuid.h"

namespace cross_partner {

namespace m = shared::model;
using client::app::PdfViewerApp;

Partner::Partner(PdfViewerApp& app, std::filesystem::path status_file, std::optional<std::string> token,
                 std::string host_name)
    : app_(app), status_file_(std::move(status_file)), host_(std::move(host_name)), token_(std::move(token)) {}

// The stage and its printable name change together here, so stage() never reports a name that lags
// behind.
void Partner::set(Stage s, std::string name) {
  stage_id_ = s;
  stage_ = std::move(name);
}

size_t Partner::host_pen_strokes() const {
  size_t n = 0;
  // The colour test leaves out the desktop's translucent yellow band, so three pen strokes and one
  // band count as 3.
  for (const auto& s : client::app::DocSnapshot::of(app_.doc()).strokes)
    n += s.author == host_ && s.color == m::Color{0, 255, 0, 255};
  return n;
}

// All marks go on page 0 under fresh ids, and one broadcast follows the five writes. The comment's
// id is kept because WaitErase deletes that comment later.
void Partner::write_marks() {
  const std::string me = app_.user_name();
  const auto id = [] { return shared::sys::new_uuid_v4(); };
  // The desktop side recognises the partner's strokes by author and by this exact red, green and
  // blue; another shade would not be counted.
  app_.write_one_step(m::StrokeData{id(), me, 0, {{0.2f, 0.12f}, {0.4f, 0.14f}, {0.6f, 0.12f}}, {0, 122, 255, 255}, 3});
  comment_id_ = id();
  // The text is matched with its capital letters; "iOS comment" would not be taken for it.
  app_.write_one_step(m::CommentData{comment_id_, me, 0, {0.7f, 0.3f}, "iOS Comment", {255, 200, 0, 255}, std::nullopt});
  app_.write_one_step(m::LhStampData{id(), me, 0, {0.25f, 0.8f}, m::LhFinger::F2, {0, 0, 0, 255}, 20});
  m::LigadoData lig;
  lig.id = id();
  lig.author = me;
  lig.start = {0.3f, 0.85f};
  lig.end = {0.45f, 0.85f};
  lig.bow = 0.02f;
  lig.color = {0, 0, 0, 255};
  lig.thickness = 2;
  lig.text_size = 14;
  app_.write_one_step(lig);
  m::FretboardDiagramData fb;
  fb.id = id();
  fb.author = me;
  fb.pos = {0.6f, 0.8f};
  fb.size = 60;
  fb.color = {0, 0, 0, 255};
  app_.write_one_step(fb);
  client::sync::broadcast_crdt_update(app_);
}

// What the presenter's board says of its view: page 1, centred at (0.35, 0.6).
void Partner::send_framing() {
  const auto now = app_.clock()->steady_now();
  // At most four framings a second, though this is called on each frame while presenting. The
  // first goes out at once, as last_framing_ is still empty.
  if (last_framing_ && now - *last_framing_ < std::chrono::milliseconds(250)) return;
  last_framing_ = now;
  app_.presence.viewport_broadcast_muted = true;  // the board's own view would say otherwise
  shared::messages::ViewportUpdate v;
  v.room_code = code_;
  v.user = app_.user_name();
  v.page_index = 1;
  v.viewport_page = 1;
  v.viewport_center = std::pair{0.35f, 0.6f};
  v.client_screen_width = 1280;
  v.client_screen_height = 800;
  (void)app_.room_sync.outgoing.send(v);
}

// Must be called repeatedly, as each wait is a return of false and a fresh look on the next call.
bool Partner::step() {
  const auto now = app_.clock()->steady_now();
  switch (stage_id_) {
    case Stage::WaitCode: {
      // The file is read at most every 200 ms, the first time without delay.
      if (next_look_ && now < *next_look_) return false;
      next_look_ = now + std::chrono::milliseconds(200);
      std::ifstream in(status_file_);
      std::stringstream s;
      s << in.rdbuf();
      // With exceptions turned off, a missing, empty or half-written file gives a discarded value,
      // and the next look tries again.
      auto j = nlohmann::json::parse(s.str(), nullptr, false);
      if (j.is_discarded() || !j.is_object() || !j.contains("room_code") || !j["room_code"].is_string()) return false;
      code_ = j["room_code"].get<std::string>();
      client::sync::begin_room(app_, code_, token_);
      set(Stage::Joining, "joining");
      return false;
    }
    case Stage::Joining:
      // The marks must wait until the handle exists, is connected and the join is over.
      if (!app_.room_sync.handle || !app_.room_sync.handle->is_connected() || app_.room_sync.joining) return false;
      set(Stage::Marks, "marks");
      return false;
    case Stage::Marks:
      write_marks();
      set(Stage::WaitPresenter, "wait-presenter");
      return false;
    case Stage::WaitPresenter: {
      const auto p = client::app::get_active_presenter(app_);
      if (p == app_.user_name()) {
        set(Stage::Presenting, "presenting");
        return false;
      }
      // Asks only while the desktop holds the role, and only once, so waiting frames do not queue
      // further requests.
      if (p == host_ && !requested_) {
        client::app::trigger_request_present(app_);
        requested_ = true;
      }
      return false;
    }
    case Stage::Presenting:
      // Remembers the highest count seen, as strokes may still arrive during this stage; WaitErase
      // measures the erase against it.
      host_strokes_seen_ = std::max(host_strokes_seen_, host_pen_strokes());
      if (client::app::get_active_presenter(app_) != app_.user_name()) {
        set(Stage::WaitErase, "wait-erase");
        return false;
      }
      send_framing();
      return false;
    case Stage::WaitErase:
      host_strokes_seen_ = std::max(host_strokes_seen_, host_pen_strokes());
      // With three strokes seen, a count of 3 keeps waiting and 2 means that one was erased. Zero
      // seen means nothing could have been erased yet.
      if (host_strokes_seen_ == 0 || host_pen_strokes() >= host_strokes_seen_) return false;
      client::app::delete_comment(app_, comment_id_);
      client::sync::broadcast_crdt_update(app_);
      set(Stage::WaitDone, "wait-done");
      return false;
    case Stage::WaitDone:
      for (const auto& t : client::app::DocSnapshot::of(app_.doc()).texts)
        if (t.text == "CROSS_TEST_DONE") {
          // The stop flag goes up while the handle still exists, before the connection is dropped
          // and the application returns to a local document.
          if (app_.room_sync.handle) app_.room_sync.handle->stop().store(true);
          client::sync::drop_room_connection(app_);
          app_.mode.value = client::app::AppMode::LocalDocument{};
          set(Stage::Left, "left");
          return true;
        }
      return false;
    case Stage::Left:
      return true;
  }
  return false;
}

}  // namespace cross_partner
