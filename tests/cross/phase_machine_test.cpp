// The cross-device test's phase machine on a sandboxed application object and a fake clock: the
// whole road from sign-in to the deleted room, with the partner's side written straight into the
// document and the room's queues, and every phase's time-out text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "client/actions/cross_test_driver.h"
#include "client/actions/following.h"
#include "client/actions/presenter_role.h"
#include "client/auth/auth_controller.h"
#include "client/cross_test/config.h"
#include "client/cross_test/debug_text.h"
#include "client/sync/room_sync.h"
#include "tests/harness/shell_rig.h"

namespace {

namespace m = shared::model;
namespace ca = client::app;
using ca::CrossTestDriver;
using client::cross_test::CrossTestConfig;
using P = client::cross_test::CrossTestPhase;
using namespace std::chrono_literals;

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Tests call install() for a driver with a faked service, then move it on with tick(). They play
// the partner by changing the document, the presence list and the request queue between ticks.
class PhaseMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    app = harness::sandboxed_app(h);
    app->room_sync.relay_url = "ws://127.0.0.1:9/ws";  // a shared room's thread reaches nothing
    // Lies in the sandbox of the current application object, so a test that replaces app must set
    // it again.
    config.status_file = app->session_folder() / "status.json";
    config.score_pdf = client::cross_test::default_score_pdf();
  }
  // Can be called again on the same application: the new driver takes the place of the old one and
  // starts from the present config. The lambdas hold this, so what they record ends up in the
  // fixture.
  CrossTestDriver& install() {
    auto& d = CrossTestDriver::install(*app, config);
    d.service.email_login = [this](const std::string& e, const std::string& p) -> client::api::Outcome<client::api::SignupOutcome> {
      logins.push_back(e + "/" + p);
      // This is a successful call whose answer is not a session, unlike the wrong password below,
      // which is an error. The driver has to turn both into a failed sign-in.
      if (e == "unverified@x.y") return client::api::SignupOutcome{client::api::SignupOutcome::VerificationRequired{e}};
      if (p != "pw") return shared::fail(std::string("Wrong e-mail address or password."));
      return client::api::SignupOutcome{client::api::SignupOutcome::SignedIn{{"tok", e, "desk", std::nullopt}}};
    };
    d.service.push_recent_room = [this](const std::string& t, const client::history::RemoteRecentRoom& r) {
      calls.push_back("push " + t + " " + r.room_code);
      return client::api::RoomList(std::vector<client::history::RemoteRecentRoom>{});
    };
    d.service.delete_room = [this](const std::string& t, const std::string& c) -> client::api::RoomList {
      // Recorded before the refusal, so a refused deletion still shows up in calls.
      calls.push_back("delete " + t + " " + c);
      if (refuse_delete) return shared::fail(std::string("That room code is not valid."));
      return std::vector<client::history::RemoteRecentRoom>{};
    };
    return d;
  }
  // One tick after `step` on the fake clock.
  std::optional<int> tick(std::chrono::milliseconds step = 0ms, const CrossTestDriver::Painted& painted = std::nullopt) {
    // The clock moves before the driver looks at it; a step of zero runs another tick at the same
    // instant.
    h.clock().advance(step);
    return ca::tick_test_driver(*app, painted);
  }
  // Needs install() to have run, as the cast is dereferenced unchecked.
  CrossTestDriver& d() { return *dynamic_cast<CrossTestDriver*>(app->test_driver.get()); }
  // Ticks every 100 ms until the phase is reached (at most n ticks).
  void run_until(P phase, int n = 200, const CrossTestDriver::Painted& painted = std::nullopt) {
    // Stops at Failed as well, so that the assertion below can print the failure text. The default
    // of 200 ticks covers 20 s on the fake clock, which is under the 45 s phase limit.
    for (int i = 0; i < n && d().phase != phase && d().phase != P::Failed; ++i) tick(100ms, painted);
    ASSERT_EQ(client::cross_test::phase_name(d().phase), client::cross_test::phase_name(phase))
        << d().failure.value_or("");
  }
  // A room of our own with connection ends that go nowhere.
  void fake_room(const std::string& code) {
    auto [otx, orx] = shared::channel<shared::messages::MessagePayload>();
    app->room_sync.outgoing = std::move(otx);
    // The receiving end is kept in the fixture, so it outlives this call while the driver goes on
    // sending.
    sent = std::move(orx);
    app->room_sync.handle = client::sync::NetHandle{};
    // Nothing runs behind this handle; the raised flag alone makes the room look connected.
    app->room_sync.handle->connected_flag().store(true);
    app->mode.value = ca::AppMode::Room{code, "Cross-platform prod test", true};
  }
  template <class T>
  void partner_writes(std::string_view map, const T& record) {
    // Writes the encoded record under its id straight into the named map, past the application's
    // own operations. The transaction ends with this function, before the next tick reads the
    // document.
    auto t = app->doc().transact_mut();
    t.insert(app->doc().get_or_insert_map(map), record.id, shared::encode(record));
  }
  // One of each kind that the driver waits for; if one were left out, it would stay in
  // WaitingForIosAnnotations.
  void partner_annotations() {
    partner_writes("comments_map", m::CommentData{"c-ios", "iOSClient", 0, {0.5f, 0.5f}, "iOS Comment", {}, {}});
    partner_writes("lh_stamps_map", m::LhStampData{"lh", "iOSClient", 0, {0.1f, 0.1f}, m::LhFinger::F1, {}, 20});
    m::LigadoData l;
    l.id = "lig", l.author = "iOSClient";
    partner_writes("ligados_map", l);
    m::FretboardDiagramData f;
    f.id = "fb", f.author = "iOSClient";
    partner_writes("fretboard_diagrams_map", f);
  }

  harness::FrameHarness h;
  std::unique_ptr<ca::PdfViewerApp> app;
  CrossTestConfig config;
  std::vector<std::string> logins, calls;
  bool refuse_delete = false;
  shared::Receiver<shared::messages::MessagePayload> sent;
};

TEST_F(PhaseMachine, InstallPreparesTheObject) {
  // Cleared first, so that the check below shows install() itself setting it.
  app->account.bootstrapped = false;
  auto& drv = install();
  EXPECT_TRUE(app->account.bootstrapped);
  EXPECT_EQ(app->user_name(), "DesktopTestHost");
  EXPECT_NE(dynamic_cast<client::credentials::MemoryStore*>(app->account.credential_store.get()), nullptr);
  EXPECT_EQ(drv.phase, P::SigningIn);
  EXPECT_EQ(drv.started, h.clock().steady_now());
  // The first action is due at the moment of installation, so the first tick can act without
  // moving the clock.
  EXPECT_EQ(drv.next_action, drv.started);
  EXPECT_FALSE(drv.metrics.painted_ios_stroke);
}

// No credentials: the local relay; the score copied and opened; a room shared; the partner's marks
// painted; the floor handed over and back; the erase and its answer; the partner leaves.
TEST_F(PhaseMachine, LocalRunPasses) {
  install();
  testing::internal::CaptureStdout();
  // Without credentials one tick at time zero is enough to leave SigningIn.
  tick();
  EXPECT_EQ(d().phase, P::Connecting);
  tick();  // copies and opens the score
  ASSERT_TRUE(d().score_copy);
  EXPECT_EQ(d().score_copy->filename(), "cross_test_score.pdf");
  // Comparing rfind at position 0 with 0 means "starts with". The process id in the folder name
  // keeps processes running at the same time apart.
  EXPECT_EQ(d().score_copy->parent_path().filename().string().rfind("zorvy_vemu_cross_pdf_" + std::to_string(::getpid()) + "_", 0), 0u);
  run_until(P::InitRoom);
  // Sharing starts a real connection; the test takes its place with ends that go nowhere.
  tick();
  ASSERT_TRUE(d().room_code) << d().failure.value_or("");
  const std::string code = *d().room_code;
  EXPECT_EQ(code.rfind("TESTCOLLAB", 0), 0u);
  // Has to follow the tick that made the room code, because the replacement room must carry the
  // same code.
  fake_room(code);
  tick();
  EXPECT_EQ(d().phase, P::WaitingForIosPeer);
  auto status = nlohmann::json::parse(read(config.status_file));
  EXPECT_EQ(status["status"], "waiting_peer");
  EXPECT_EQ(status["room_code"], code);

  // Being connected is not enough: without the partner in the presence list the phase stays.
  tick(100ms);
  EXPECT_EQ(d().phase, P::WaitingForIosPeer);
  app->room_sync.presence["iOSClient"] = h.clock().steady_now();
  tick();
  EXPECT_EQ(d().phase, P::DesktopToIosDrawing);
  EXPECT_TRUE(d().metrics.peer_connected);
  EXPECT_EQ(nlohmann::json::parse(read(config.status_file))["status"], "peer_joined");

  // Paced at 600 ms: three pen strokes and the band, then the wait.
  for (int i = 0; i < 4; ++i) tick(600ms);
  // The next step is due 600 ms after the last mark: 100 ms is too early, and the further 500 ms
  // reach it exactly.
  tick(100ms);
  EXPECT_EQ(d().phase, P::DesktopToIosDrawing);
  tick(500ms);
  EXPECT_EQ(d().phase, P::WaitingForIosDrawing);
  // The band is a stroke in the document but is not listed as outbound, hence 3 here and 4 below.
  ASSERT_EQ(d().outbound_strokes.size(), 3u);
  auto snap = ca::DocSnapshot::of(app->doc());
  ASSERT_EQ(snap.strokes.size(), 4u);
  for (const auto& s : snap.strokes) {
    EXPECT_EQ(s.author, "DesktopTestHost");
    // The middle pen stroke is a zigzag of twelve points, with y moving between 0.28 and 0.29.
    if (s.id == d().outbound_strokes[1]) {
      ASSERT_EQ(s.points.size(), 12u);
      EXPECT_FLOAT_EQ(s.points[0].y, 0.28f);
      EXPECT_FLOAT_EQ(s.points[1].y, 0.29f);
      EXPECT_FLOAT_EQ(s.points[11].x, 0.70f);
      EXPECT_EQ(s.color, (m::Color{0, 255, 0, 255}));
    }
    if (s.thickness == 15) EXPECT_EQ(s.color, (m::Color{255, 255, 0, 128}));
  }

  // The partner's stroke: counted, then waited on until a frame paints its colour.
  partner_writes("strokes_map", m::StrokeData{"ios-s", "iOSClient", 0, {{0.1f, 0.1f}, {0.2f, 0.2f}}, {0, 122, 255, 200}, 3});
  // An empty list is a frame that painted nothing, and the next frame painted only the desktop's
  // green. The stroke counts as received in both, yet the phase holds.
  tick(16ms, std::vector<m::Color>{});
  tick(16ms, std::vector<m::Color>{{0, 255, 0, 255}});
  EXPECT_EQ(d().phase, P::WaitingForIosDrawing);
  EXPECT_EQ(d().metrics.received_ios_strokes, 1u);
  // The stroke was written with alpha 200 and is painted here with 90: only red, green and blue
  // are compared.
  tick(16ms, std::vector<m::Color>{{0, 122, 255, 90}});
  EXPECT_EQ(d().phase, P::DesktopToIosAnnotations);
  EXPECT_EQ(d().metrics.painted_ios_stroke, true);

  run_until(P::WaitingForIosAnnotations);
  snap = ca::DocSnapshot::of(app->doc());
  EXPECT_EQ(snap.texts.size(), 1u);
  EXPECT_EQ(snap.texts[0].text, "Desktop Note");
  partner_annotations();
  // All the annotations are there at once, so a single tick completes the wait.
  tick();
  EXPECT_EQ(d().phase, P::PageTurnAndPresenterFollow);
  EXPECT_EQ(d().ios_comment_id, "c-ios");
  // The left-hand stamp, the ligado and the fretboard diagram make a count of 2.
  EXPECT_EQ(d().metrics.received_ios_stamps, 2u);

  run_until(P::WaitingForIosPresenterRequest);
  EXPECT_EQ(ca::get_active_presenter(*app), "DesktopTestHost");
  EXPECT_FLOAT_EQ(app->zoom, 1.5f);
  EXPECT_EQ(app->board.pending_page_scroll, 1u);
  // A stranger's request stands first. The driver must pass over it to the partner's and leave it
  // queued, which is why one request remains after the handoff.
  app->room_sync.presenter_requests.push_back({"someone", "else"});
  app->room_sync.presenter_requests.push_back({"iOSClient", "iOSClient"});
  // Opened by hand so that the check after the handoff can show it being closed.
  app->share.room_window_open = true;
  tick();
  EXPECT_EQ(d().phase, P::HandoffToIos);
  tick(600ms);
  EXPECT_EQ(d().phase, P::WaitingForIosPresenterMoves);
  EXPECT_EQ(ca::get_active_presenter(*app), "iOSClient");
  EXPECT_EQ(app->room_sync.presenter_requests.size(), 1u);
  EXPECT_FALSE(app->share.room_window_open);
  EXPECT_TRUE(d().metrics.handoff_granted);

  // The presenter's framing: centre within 0.05, on page 1, while following.
  shared::messages::ViewportUpdate v;
  // This centre is 0.02 and 0.04 away from the (0.35, 0.6) that the Partner class sends, so the
  // match is shown to allow a small difference.
  v.room_code = code, v.user = "iOSClient", v.page_index = 1, v.viewport_page = 1, v.viewport_center = std::pair{0.33f, 0.64f};
  ca::note_viewport_update(*app, v);
  tick(600ms);
  EXPECT_EQ(d().phase, P::DeletionSync);
  EXPECT_TRUE(d().metrics.framing_centre_matched);
  // Once the framing has matched, the desktop takes the presenter role back by itself.
  EXPECT_EQ(ca::get_active_presenter(*app), "DesktopTestHost");

  tick(600ms);
  // The erased stroke's id is still at the front of the list after the erase, so the log line
  // below can be checked against it.
  const auto first = d().outbound_strokes.front();
  EXPECT_EQ(ca::DocSnapshot::of(app->doc()).strokes.size(), 4u);  // 5 less the erased one
  // The stroke is gone, but the partner's comment still exists, so the phase must wait for the
  // answer.
  tick(100ms);
  EXPECT_EQ(d().phase, P::DeletionSync);
  {
    // The inner block ends the transaction before the next tick reads the document.
    auto t = app->doc().transact_mut();
    t.remove(app->doc().get_or_insert_map("comments_map"), "c-ios");
  }
  tick();
  EXPECT_EQ(d().phase, P::Teardown);

  tick(600ms);  // the done text
  tick(100ms);
  EXPECT_EQ(d().step, 1u);  // the partner is still there
  // Leaving the presence list is the sign that the partner has gone; only then does the desktop
  // leave the room itself.
  app->room_sync.presence.erase("iOSClient");
  tick();
  EXPECT_EQ(d().step, 2u);
  EXPECT_TRUE(std::holds_alternative<ca::AppMode::LocalDocument>(app->mode.value));
  // The driver holds on for a while after leaving the room: 2900 ms are not enough, and 3100 ms in
  // all are.
  EXPECT_FALSE(tick(2900ms));
  EXPECT_EQ(tick(200ms), 0);
  EXPECT_EQ(tick(), 0);  // every time
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[CROSS_TEST]      0ms SigningIn: no credentials: signing nothing in (local relay only)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ms DeletionSync: erased stroke " + first), std::string::npos);
  EXPECT_NE(out.find("ms WaitingForIosPresenterMoves: following iOSClient on page 1 at Some((0.33, 0.64))"),
            std::string::npos);
  EXPECT_NE(out.find("ms WaitingForIosPresenterRequest: presenter request from (\"iOSClient\", \"iOSClient\")"),
            std::string::npos);
  EXPECT_NE(out.find("received iOS annotations: IosAnnotations { comment_id: Some(\"c-ios\"), lh_stamps: 1, "
                     "ligados: 1, fretboards: 1 }"),
            std::string::npos);
  EXPECT_NE(out.find("ms Teardown: no session, so no room to delete (local relay only)\n"), std::string::npos);
  // The pass marker must directly follow the Completed line, with nothing printed between them.
  EXPECT_NE(out.find("ms Completed: passed\n[CROSS_TEST_PASS] desktop\n"), std::string::npos) << out;
  status = nlohmann::json::parse(read(config.status_file));
  EXPECT_EQ(status["status"], "passed");
  EXPECT_EQ(status["phase"], "Completed");
  EXPECT_EQ(status["failure"], nullptr);
  EXPECT_EQ(status["metrics"]["painted_ios_stroke"], true);
  EXPECT_EQ(status["metrics"]["received_ios_comments"], 1);
  // Without a session token neither the recent-room report nor the deletion is called.
  EXPECT_TRUE(calls.empty());
}

TEST_F(PhaseMachine, SignInAndRoomDeletion) {
  struct Case {
    std::string email, password;
    std::string failure;  // empty: signed in
  };
  const std::vector<Case> cases = {
      {"a@b.c", "pw", ""},
      {"a@b.c", "bad", "SigningIn: sign-in failed: Wrong e-mail address or password."},
      {"unverified@x.y", "pw", "SigningIn: sign-in failed: unverified@x.y has not verified its address"},
  };
  for (const auto& c : cases) {
    config.credentials = std::pair{c.email, c.password};
    install();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    tick();
    // The sign-in result arrives in real time, so the loop really sleeps, up to 6000 times 5 ms or
    // 30 s. The fake clock stands still meanwhile, so the phase cannot time out.
    for (int i = 0; i < 6000 && d().phase == P::SigningIn; ++i) {
      std::this_thread::sleep_for(5ms);
      tick();
    }
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.failure.empty()) {
      EXPECT_EQ(d().phase, P::Connecting);
      EXPECT_EQ(d().session_token, "tok");
      ASSERT_NE(app->account.auth->state.identity(), nullptr);
      EXPECT_EQ(app->account.auth->state.identity()->email, "a@b.c");
    } else {
      EXPECT_EQ(d().failure, c.failure);
      EXPECT_EQ(err, "[CROSS_TEST_FAILURE] " + c.failure + "\n");
      // A failed run keeps answering 1 on later ticks.
      EXPECT_EQ(tick(), 1);
    }
  }
  // One entry for each case shows that a refused sign-in is not tried again.
  EXPECT_EQ(logins, (std::vector<std::string>{"a@b.c/pw", "a@b.c/bad", "unverified@x.y/pw"}));

  // Teardown's last stages with a session: the recent room reported, then the room deleted.
  for (bool refuse : {false, true}) {
    refuse_delete = refuse;
    calls.clear();
    config.credentials = std::pair{"a@b.c", "pw"};
    install();
    // Enters Teardown by hand at step 2, the point after leaving the room, so the token, the code
    // and the time of leaving must all be filled in.
    d().session_token = "tok";
    d().room_code = "TESTCOLLABXYZ123";
    app->history().track_item_with_name("TESTCOLLABXYZ123", client::history::ItemType::RemoteRoom, 1.0f, "desk", "n");
    d().phase = P::Teardown;
    d().step = 2;
    d().left_room_at = h.clock().steady_now();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::optional<int> code;
    // Passes the wait after leaving, which lies between 2900 and 3100 ms. The service calls then
    // finish in real time in the loop below.
    tick(3100ms);
    for (int i = 0; i < 6000 && !code; ++i) {
      std::this_thread::sleep_for(5ms);
      code = tick();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // The report comes before the deletion, and each is made once, even when the deletion is
    // refused.
    EXPECT_EQ(calls, (std::vector<std::string>{"push tok TESTCOLLABXYZ123", "delete tok TESTCOLLABXYZ123"}));
    if (!refuse) {
      EXPECT_EQ(code, 0);
      EXPECT_NE(out.find("Teardown: room deleted\n"), std::string::npos) << out;
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(d().failure, "Teardown: deleting the room failed: That room code is not valid.");
    }
  }
}

// Each waiting phase's time-out text once the phase time runs past 45 s, and the whole run's.
TEST_F(PhaseMachine, TimeOutTexts) {
  struct Case {
    P phase;
    std::function<void()> setup;
    std::string text;
    // Cases that leave this out pass no paint information at all. An empty list says that a frame
    // was drawn without the colour, which leads to the "never painted" text.
    CrossTestDriver::Painted painted;
  };
  // The setups reach the application through this, so they act on the object that the loop has
  // just made for their case.
  const std::vector<Case> cases = {
      {P::WaitingForIosPeer, [this] { app->room_sync.presence["DesktopTestHost"] = {}; },
       "iOSClient did not join within 45s; roster is [\"DesktopTestHost\"]"},
      {P::WaitingForIosDrawing, nullptr, "no blue stroke from iOSClient within 45s"},
      {P::WaitingForIosDrawing,
       [this] { partner_writes("strokes_map", m::StrokeData{"s", "iOSClient", 0, {}, {0, 122, 255, 255}, 3}); },
       "the iOS stroke arrived but was never painted within 45s", std::vector<m::Color>{}},
      {P::WaitingForIosAnnotations, nullptr,
       "iOS annotations incomplete after 45s; missing [\"comment\", \"left-hand stamp\", \"ligado\", \"fretboard "
       "diagram\"]"},
      {P::WaitingForIosPresenterRequest, [this] { app->room_sync.presenter_requests.push_back({"u1", "Ann"}); },
       "no presenter request from iOSClient within 45s; queue is [(\"u1\", \"Ann\")]"},
      {P::WaitingForIosPresenterMoves, nullptr,
       "not following iOSClient on page 1 within 45s; follow_viewport=false, last framing None, centre matched=false"},
      {P::WaitingForIosPresenterMoves,
       [this] {
         // Following is on, but the framing is for page 0 instead of page 1, so the condition
         // stays unmet and the text shows the last framing.
         app->presence.follow_presenter = true;
         app->presence.followed_viewport = ca::FollowedViewport{"iOSClient", {0, {0.5f, 0.25f}, std::nullopt}};
       },
       "not following iOSClient on page 1 within 45s; follow_viewport=true, last framing "
       "Some(FollowedViewport { user: \"iOSClient\", page: 0, center: (0.5, 0.25), span: None }), centre "
       "matched=false"},
      {P::DeletionSync,
       [this] {
         // Step 1 lies after the erase, which would fail here for want of an outbound stroke. The
         // comment still being there keeps the phase waiting.
         d().step = 1, d().ios_comment_id = "c";
         partner_writes("comments_map", m::CommentData{"c", "iOSClient", 0, {}, "iOS Comment", {}, {}});
       },
       "the iOS comment was not undone within 45s"},
      {P::Teardown,
       [this] {
         // Step 1 waits for the partner to go, and its presence entry never disappears.
         d().step = 1;
         app->room_sync.presence["iOSClient"] = {};
       },
       "teardown did not finish within 45s (step 1)"},
      {P::InitRoom,
       [this] {
         d().room_code = "TESTCOLLABAAAAAA";
         app->room_sync.handle = client::sync::NetHandle{};  // never connects
       },
       "stuck for 45s at step 0"},
  };
  for (const auto& c : cases) {
    // A new application for each case, so no document, queue or presence carries over; the status
    // file has to move to the new sandbox.
    app = harness::sandboxed_app(h);
    config.status_file = app->session_folder() / "status.json";
    install();
    d().phase = c.phase;
    // The phase was set by hand, so its start must be set too, or the 45 s would not be counted
    // from here.
    d().phase_started = h.clock().steady_now();
    // Runs after install(), because some setups change the driver itself.
    if (c.setup) c.setup();
    // The limit must be exceeded, not just reached: 45000 ms still wait and 45001 ms fail.
    EXPECT_FALSE(tick(45000ms, c.painted)) << "not past the time-out at exactly 45 s";
    ASSERT_EQ(d().phase, c.phase);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tick(1ms, c.painted), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string want = std::string(client::cross_test::phase_name(c.phase)) + ": " + c.text;
    EXPECT_EQ(err, "[CROSS_TEST_FAILURE] " + want + "\n");
    EXPECT_EQ(d().failure, want);
    EXPECT_EQ(d().phase, P::Failed);
    auto status = nlohmann::json::parse(read(config.status_file));
    EXPECT_EQ(status["status"], "failed");
    // The driver itself is now in Failed, while the file names the phase in which the run failed.
    EXPECT_EQ(status["phase"], client::cross_test::phase_name(c.phase));
    EXPECT_EQ(status["failure"], want);
  }

  // The whole run, and a relay that closed the session for good.
  config.total_timeout = 240s;
  install();
  d().phase = P::WaitingForIosPeer;
  // Six times 40 s make exactly 240 s, which is not yet past the total. Resetting the phase start
  // each time keeps every phase under its own 45 s.
  for (int i = 0; i < 6; ++i) {
    d().phase_started = h.clock().steady_now();
    tick(40s);
  }
  testing::internal::CaptureStderr();
  d().phase_started = h.clock().steady_now();
  // 241 s in all, with only 1 s on the phase, so the failure can come only from the total.
  EXPECT_EQ(tick(1s), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[CROSS_TEST_FAILURE] WaitingForIosPeer: the whole run exceeded 240s\n");

  install();
  d().phase = P::WaitingForIosPeer;
  fake_room("TESTCOLLABAAAAAA");
  // The flag is raised from outside the driver while the phase still needs the room. The failure
  // comes on the next tick, without waiting for a time-out, and quotes the status message as its
  // reason.
  app->room_sync.handle->stop().store(true);
  app->status.status = ca::StatusMessage{"Room is full", h.clock().steady_now()};
  testing::internal::CaptureStderr();
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[CROSS_TEST_FAILURE] WaitingForIosPeer: the relay closed the session for good (toast: Some(\"Room is "
            "full\"))\n");
}

// Time-outs past what a count of nanoseconds holds: compared without overflow, the run goes on.
TEST_F(PhaseMachine, HugeTimeOuts) {
  // Signed 64-bit nanoseconds end at about 9,223,372,036.85 s. The second value is the first whole
  // second past that, the first is well beyond it, and the last is the largest that fits the type.
  for (const uint64_t limit : {uint64_t(10'000'000'000), uint64_t(9'223'372'037), UINT64_MAX}) {
    config.phase_timeout = config.total_timeout = client::cross_test::Seconds(limit);
    install();
    d().phase = P::InitRoom;
    d().room_code = "TESTCOLLABAAAAAA";
    app->room_sync.handle = client::sync::NetHandle{};  // never connects
    EXPECT_FALSE(tick(1s)) << limit << " " << d().failure.value_or("");
    // 1000 hours are 3.6 million seconds, far below all three limits, so a failure here would mean
    // that the comparison had wrapped round.
    EXPECT_FALSE(tick(1000h)) << limit << " " << d().failure.value_or("");
    EXPECT_EQ(d().phase, P::InitRoom) << limit;
  }
}

TEST_F(PhaseMachine, RefusalsOnTheWay) {
  // A score that cannot be copied.
  config.score_pdf = app->session_folder() / "missing.pdf";
  install();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The first tick only passes SigningIn; the second tries the copy and fails.
  tick();
  EXPECT_EQ(tick(), 1);
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // What follows the colon is the system's own error text, so the check stops before it.
  EXPECT_NE(err.find("[CROSS_TEST_FAILURE] Connecting: could not copy " + config.score_pdf.string() + ": "),
            std::string::npos)
      << err;

  // Taking the floor outside a room, and a request that vanished.
  config.score_pdf = client::cross_test::default_score_pdf();
  // Each phase is entered without what it needs: a room, a queued request, a stroke to erase. It
  // must fail on its first tick and not run into the time-out.
  for (P phase : {P::PageTurnAndPresenterFollow, P::HandoffToIos, P::DeletionSync}) {
    install();
    d().phase = phase;
    d().phase_started = h.clock().steady_now();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(tick(), 1);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
  // Only the last driver is still installed, so this is the text of the loop's final phase.
  EXPECT_EQ(d().failure, "DeletionSync: no outbound stroke to erase");
}

TEST_F(PhaseMachine, PartnerLookups) {
  ca::DocSnapshot s;
  // Counted in spite of its low alpha. The next stroke is off by one in blue and the third has
  // another author, so the total is 1.
  s.strokes.push_back({"a", "iOSClient", 0, {}, {0, 122, 255, 10}, 3});
  s.strokes.push_back({"b", "iOSClient", 0, {}, {0, 122, 254, 255}, 3});
  s.strokes.push_back({"c", "someone", 0, {}, {0, 122, 255, 255}, 3});
  EXPECT_EQ(ca::ios_strokes(s, "iOSClient"), 1u);
  // Differs from the wanted text only in the small c, so "y" has to be found instead.
  s.comments.push_back({"x", "iOSClient", 0, {}, "iOS comment", {}, {}});
  s.comments.push_back({"y", "iOSClient", 0, {}, "iOS Comment", {}, {}});
  auto a = ca::ios_annotations(s, "iOSClient");
  EXPECT_EQ(a.comment_id, "y");
  EXPECT_EQ(a.missing(), (std::vector<std::string>{"left-hand stamp", "ligado", "fretboard diagram"}));
  // The second entry is found by its second value, and the search stops there, before the later
  // entry that has "iOSClient" first.
  std::deque<std::pair<std::string, std::string>> q{{"u1", "Ann"}, {"u2", "iOSClient"}, {"iOSClient", "x"}};
  EXPECT_EQ(ca::pending_request_from(q, "iOSClient"), (std::pair<std::string, std::string>{"u2", "iOSClient"}));
  EXPECT_EQ(ca::pending_request_from(q, "Bob"), std::nullopt);
  // Values that are not byte buffers or do not decode are skipped.
  {
    auto t = app->doc().transact_mut();
    // One value is of the wrong kind and the other is a byte buffer that is no valid stroke. The
    // snapshot must come out empty without failing.
    t.insert_text(app->doc().get_or_insert_map("strokes_map"), "t", "text");
    std::vector<uint8_t> junk{1, 2, 3};
    t.insert(app->doc().get_or_insert_map("strokes_map"), "j", junk);
  }
  EXPECT_TRUE(ca::DocSnapshot::of(app->doc()).strokes.empty());
}

}  // namespace
