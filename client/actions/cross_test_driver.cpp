/*
 * Runs the desktop half of a scripted test against an iOS partner in a shared room. The frame
 * calls in once per tick, and a phase machine does at most a small step each time: sign in, open a
 * score, share it, exchange markup, pass the presenter role over and back, check deletions, then
 * leave and delete the room. Progress is judged from the synced document, the roster and the
 * presence state, under one limit for the run and one for each phase. Network calls run on
 * detached threads and answer through channels, so a tick does not wait for them.
 */
#include "client/actions/cross_test_driver.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cmath>
#include <iostream>
#include <thread>

#include "client/actions/documents.h"
#include "client/actions/presenter_role.h"
#include "client/actions/room_start.h"
#include "client/api/rooms.h"
#include "client/auth/auth_controller.h"
#include "client/credentials/credential_store.h"
#include "client/cross_test/debug_text.h"
#include "client/model/map_value.h"
#include "client/sync/room_sync.h"
#include "shared/panic.h"
#include "shared/safety.h"
#include "shared/sys/private_dir.h"
#include "shared/sys/uuid.h"

namespace client::app {

namespace m = shared::model;
namespace ct = cross_test;
using Phase = CrossTestPhase;

namespace {

// Appends to the output, so callers pass an empty list. A missing map adds nothing, and a value
// that does not decode is skipped without losing the others.
template <class T>
void read_map(const ydoc::Doc& doc, const ydoc::Transaction& txn, std::string_view name, std::vector<T>& out) {
  auto map = doc.get_map(name);
  if (!map) return;
  txn.for_each(*map, [&](std::string_view, const ydoc::ValueView& v) {
    if (auto r = model::decode_value<T>(v)) out.push_back(std::move(*r));
  });
}

// The match is exact on red, green and blue and ignores alpha, so a blended or slightly shifted
// blue does not count.
bool is_ios_blue(const m::Color& c) { return c.r == 0 && c.g == 122 && c.b == 255; }

// Encodes the record, inserts it under its id and sends the change (the snapshot is left alone).
template <class T>
void put(PdfViewerApp& app, std::string_view map, const T& record) {
  std::vector<uint8_t> bytes;
  try {
    bytes = shared::codec::encode_binary(record);
  } catch (const std::exception&) {
    shared::panic("markup serialises");
  }
  {
    // The block ends the write transaction before the change is broadcast.
    auto txn = app.doc().transact_mut();
    txn.insert(app.doc().get_or_insert_map(map), record.id, bytes);
  }
  sync::broadcast_crdt_update(app);
}

// Whether `elapsed` is past `limit`, for any limit up to 2^64 - 1 s (no nanosecond product).
bool past(std::chrono::steady_clock::duration elapsed, ct::Seconds limit) {
  // Zero or negative time is not past any limit, and leaving early keeps the unsigned conversion
  // below from turning a negative count into a huge one.
  if (elapsed <= elapsed.zero()) return false;
  const auto whole = std::chrono::floor<std::chrono::seconds>(elapsed);
  const auto secs = uint64_t(whole.count());
  // The limit itself is still allowed. With a limit of 5 s, an elapsed 5.000 s gives false, while
  // 5.001 s has the same 5 whole seconds but a remainder, and gives true.
  return secs > limit.count() || (secs == limit.count() && elapsed > whole);
}

bool roster_holds(const PdfViewerApp& app, const std::string& name) { return app.room_sync.presence.contains(name); }

std::optional<std::string> toast_text(const PdfViewerApp& app) {
  if (!app.status.status) return std::nullopt;
  return app.status.status->text;
}

// The mode alone is not enough: it can say local document while no path is set, so both are
// checked.
bool local_document_open(const PdfViewerApp& app) {
  return std::holds_alternative<AppMode::LocalDocument>(app.mode.value) && !app.current_path.empty();
}

// The positions matter: the reader below picks each map by index for its record type, and the
// cached change counts follow the same order.
constexpr std::array<std::string_view, 6> kSnapshotMaps = {"strokes_map",   "texts_map",   "comments_map",
                                                           "lh_stamps_map", "ligados_map", "fretboard_diagrams_map"};

void read_all(const ydoc::Doc& doc, const ydoc::Transaction& txn, DocSnapshot& s) {
  read_map(doc, txn, kSnapshotMaps[0], s.strokes);
  read_map(doc, txn, kSnapshotMaps[1], s.texts);
  read_map(doc, txn, kSnapshotMaps[2], s.comments);
  read_map(doc, txn, kSnapshotMaps[3], s.lh_stamps);
  read_map(doc, txn, kSnapshotMaps[4], s.ligados);
  read_map(doc, txn, kSnapshotMaps[5], s.fretboards);
}

// The phases read the document every tick: the six maps are decoded again only after a commit
// changed one of them (or another document took its place). Valid until the next call.
const DocSnapshot& current_snapshot(const ydoc::Doc& doc) {
  struct Held {
    bool valid = false;
    uint64_t doc = 0;
    std::array<uint64_t, kSnapshotMaps.size()> counts{};  // 0: no map; else its change count + 1
    DocSnapshot snap;
  };
  thread_local Held held;
  thread_local const DocSnapshot none;
  auto txn = doc.try_transact();
  // Without a transaction the caller gets an empty snapshot for this tick, and the held one stays
  // as it was for a later call.
  if (!txn) return none;
  std::array<uint64_t, kSnapshotMaps.size()> counts{};
  for (size_t i = 0; i < counts.size(); ++i)
    if (auto map = doc.get_map(kSnapshotMaps[i])) counts[i] = map->change_count() + 1;
  if (held.valid && held.doc == doc.instance_id() && held.counts == counts) return held.snap;
  // Reading appends to the lists, so the old records must be cleared first or they would appear
  // twice.
  held.snap = DocSnapshot{};
  read_all(doc, *txn, held.snap);
  held.valid = true;
  held.doc = doc.instance_id();
  held.counts = counts;
  return held.snap;
}

}  // namespace

// Decodes everything on each call and hands the caller its own copy, unlike the cached reader the
// phases use. An unavailable transaction gives an empty snapshot.
DocSnapshot DocSnapshot::of(const ydoc::Doc& doc) {
  DocSnapshot s;
  auto txn = doc.try_transact();
  if (!txn) return s;
  read_all(doc, *txn, s);
  return s;
}

// Lists the kinds not yet received, for the time-out message. An empty list corresponds to the
// condition that ends the wait for annotations, so the two need to change together.
std::vector<std::string> IosAnnotations::missing() const {
  std::vector<std::string> out;
  if (!comment_id) out.push_back("comment");
  if (lh_stamps == 0) out.push_back("left-hand stamp");
  if (ligados == 0) out.push_back("ligado");
  if (fretboards == 0) out.push_back("fretboard diagram");
  return out;
}

std::string IosAnnotations::text() const {
  return ct::record_text("IosAnnotations", {{"comment_id", ct::debug_text(comment_id)},
                                            {"lh_stamps", ct::debug_text(lh_stamps)},
                                            {"ligados", ct::debug_text(ligados)},
                                            {"fretboards", ct::debug_text(fretboards)}});
}

// A stroke counts only when both the author and the colour match, so the desktop's own green and
// yellow strokes do not add to the total.
uint64_t ios_strokes(const DocSnapshot& s, const std::string& name) {
  uint64_t n = 0;
  for (const auto& st : s.strokes) n += st.author == name && is_ios_blue(st.color);
  return n;
}

IosAnnotations ios_annotations(const DocSnapshot& s, const std::string& name) {
  IosAnnotations a;
  // The first matching comment in snapshot order supplies the id. The text must match in full,
  // because this id is later used to see the comment disappear.
  for (const auto& c : s.comments)
    if (c.author == name && c.text == "iOS Comment") {
      a.comment_id = c.id;
      break;
    }
  for (const auto& x : s.lh_stamps) a.lh_stamps += x.author == name;
  for (const auto& x : s.ligados) a.ligados += x.author == name;
  for (const auto& x : s.fretboards) a.fretboards += x.author == name;
  return a;
}

// Either half of a request may hold the name. The result is a copy, so it stays usable after the
// queue is edited, which the handoff relies on.
std::optional<std::pair<std::string, std::string>> pending_request_from(
    const std::deque<std::pair<std::string, std::string>>& queue, const std::string& name) {
  for (const auto& r : queue)
    if (r.first == name || r.second == name) return r;
  return std::nullopt;
}

CrossTestDriver::Service CrossTestDriver::Service::real() {
  return {api::email_login, api::push_recent_room, api::delete_room};
}

// The host name must be read before the configuration is moved into the driver. The credential
// store is replaced by one in memory, so the run does not use the one the application was
// assembled with. All three times start equal, so the first paced action is due at once. The
// returned reference points to an object the application owns and ends with it.
CrossTestDriver& CrossTestDriver::install(PdfViewerApp& app, CrossTestConfig config) {
  app.account.credential_store = std::make_unique<credentials::MemoryStore>();  // 1
  app.account.bootstrapped = true;                                             // 2
  app.history().config.username = config.host_name;                            // 3
  auto d = std::unique_ptr<CrossTestDriver>(new CrossTestDriver(app.clock()));  // 4
  d->config = std::move(config);
  d->started = d->phase_started = d->next_action = d->now();
  auto& ref = *d;
  app.test_driver = std::move(d);
  return ref;
}

void CrossTestDriver::note(std::string_view text) {
  // A clock reading before the start is clamped to zero, since the log takes an unsigned time.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now() - started).count();
  log.push_back(ct::log_line(uint64_t(std::max<int64_t>(ms, 0)), phase, text));
  std::cout << "[CROSS_TEST] " << log.back() << std::endl;
}

void CrossTestDriver::enter(Phase p) {
  phase = p;
  phase_started = now();
  // Each phase counts its steps from zero and gets a fresh time limit. The time of the next paced
  // action is left alone, so the interval also holds across a phase change.
  step = 0;
  note("entered");
}

// The status is written before the phase changes, so it names the phase that broke and not the
// failed state. This only records the failure: the caller has to return afterwards, and the exit
// code follows from the tick.
void CrossTestDriver::fail(std::string_view text) {
  const auto name = ct::phase_name(phase);
  std::cerr << "[CROSS_TEST_FAILURE] " << name << ": " << text << std::endl;
  failure = fmt::format("{}: {}", name, text);
  write_status("failed", phase);
  phase = Phase::Failed;
}

// The optional phase overrides the current one in the output only. The record points at the
// driver's own members, so it must be used up within this call.
std::string CrossTestDriver::status_json(std::string_view status, std::optional<Phase> shown) const {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now() - started).count();
  return ct::status_json({.status = status,
                          .phase = shown.value_or(phase),
                          .elapsed_ms = uint64_t(std::max<int64_t>(ms, 0)),
                          .failure = &failure,
                          .log = &log,
                          .metrics = &metrics,
                          .room_code = &room_code});
}

void CrossTestDriver::write_status(std::string_view status, std::optional<Phase> shown) const {
  (void)ct::write_status_file(config.status_file, status_json(status, shown));  // failures leave the run going
}

// A true answer uses up the slot, so callers ask only when they are ready to act. The next time is
// counted from now and not from the missed deadline: with a 1 s interval and a tick 5 s late, one
// action runs and the following one waits a full second.
bool CrossTestDriver::action_due() {
  const auto t = now();
  if (t < next_action) return false;
  next_action = t + config.action_interval;
  return true;
}

std::optional<int> CrossTestDriver::tick(PdfViewerApp& app, const Painted& painted) {
  // Finished runs answer first, so a result already reached cannot turn into a time-out on a later
  // tick.
  if (phase == Phase::Completed) return 0;  // 1
  if (phase == Phase::Failed) return 1;
  const auto t = now();
  if (past(t - started, config.total_timeout)) {  // 2
    fail("the whole run exceeded " + ct::seconds_text(config.total_timeout));
    return 1;
  }
  if (past(t - phase_started, config.phase_timeout)) {  // 3
    fail(timeout_text(app));
    return 1;
  }
  // Teardown raises this stop flag itself when it leaves the room, so there it is expected and the
  // phase goes on. In other phases it means the session has ended under the test.
  if (app.room_sync.handle && app.room_sync.handle->stop().load()) {  // 4
    if (phase == Phase::Teardown) return teardown(app);
    fail("the relay closed the session for good (toast: " + ct::debug_text(toast_text(app)) + ")");
    return 1;
  }
  return step_phase(app, painted);  // 5
}

// Must run while the phase is still the one that ran out, because the text is chosen by it and
// filled from that phase's live state.
std::string CrossTestDriver::timeout_text(const PdfViewerApp& app) const {
  const auto T = ct::seconds_text(config.phase_timeout);
  const auto& ios = config.ios_name;
  switch (phase) {
    case Phase::WaitingForIosPeer: {
      std::vector<std::string> roster;
      for (const auto& [name, _] : app.room_sync.presence) roster.push_back(name);
      return fmt::format("{} did not join within {}; roster is {}", ios, T, ct::debug_text(roster));
    }
    case Phase::WaitingForIosDrawing:
      // The stroke count is refreshed on every tick of this phase, which lets the message tell a
      // sync problem from a painting problem.
      if (metrics.received_ios_strokes > 0) return "the iOS stroke arrived but was never painted within " + T;
      return fmt::format("no blue stroke from {} within {}", ios, T);
    case Phase::WaitingForIosAnnotations:
      return fmt::format("iOS annotations incomplete after {}; missing {}", T,
                         ct::debug_text(ios_annotations(current_snapshot(app.doc()), ios).missing()));
    case Phase::WaitingForIosPresenterRequest: {
      std::vector<std::pair<std::string, std::string>> queue(app.room_sync.presenter_requests.begin(),
                                                             app.room_sync.presenter_requests.end());
      return fmt::format("no presenter request from {} within {}; queue is {}", ios, T, ct::debug_text(queue));
    }
    case Phase::WaitingForIosPresenterMoves: {
      std::string framing = "None";
      if (const auto& f = app.presence.followed_viewport) {
        std::vector<std::pair<std::string_view, std::string>> span_fields;
        const std::string span =
            f->view.span ? "Some(" + ct::debug_text(*f->view.span) + ")" : std::string("None");
        framing = "Some(" +
                  ct::record_text("FollowedViewport",
                                  {{"user", ct::debug_text(f->user)},
                                   {"page", ct::debug_text(f->view.page)},
                                   {"center", ct::debug_text(std::pair{f->view.center.x, f->view.center.y})},
                                   {"span", span}}) +
                  ")";
      }
      // The centre match is remembered once seen, so it can read true here even when the last
      // framing printed lies elsewhere.
      return fmt::format("not following {} on page 1 within {}; follow_viewport={}, last framing {}, centre matched={}",
                         ios, T, ct::bool_text(app.presence.follow_presenter), framing,
                         ct::bool_text(metrics.framing_centre_matched));
    }
    case Phase::DeletionSync:
      return "the iOS comment was not undone within " + T;
    case Phase::Teardown:
      return fmt::format("teardown did not finish within {} (step {})", T, step);
    default:
      return fmt::format("stuck for {} at step {}", T, step);
  }
}

// An empty result means the run continues, and a number is the process result: 0 for a pass, 1 for
// a failure.
std::optional<int> CrossTestDriver::step_phase(PdfViewerApp& app, const Painted& painted) {
  switch (phase) {
    case Phase::SigningIn: signing_in(app); break;
    case Phase::Connecting: connecting(app); break;
    case Phase::InitRoom: init_room(app); break;
    case Phase::WaitingForIosPeer:
      if (roster_holds(app, config.ios_name)) {
        metrics.peer_connected = true;
        write_status("peer_joined");
        note(config.ios_name + " is in the room");
        enter(Phase::DesktopToIosDrawing);
      }
      break;
    case Phase::DesktopToIosDrawing:
      if (!action_due()) break;
      // Three zigzag pen strokes, one per interval. Steps 0, 1 and 2 start at heights 0.20, 0.28
      // and 0.36, and the 12 points run from 0.15 to 0.70 across, with every second one lowered by
      // 0.01.
      if (step < 3) {
        m::StrokeData s;
        s.id = shared::sys::new_uuid_v4(), s.author = config.host_name;
        const float y0 = 0.20f + 0.08f * float(step);
        for (int i = 0; i < 12; ++i) s.points.push_back({0.15f + 0.05f * float(i), i % 2 ? y0 + 0.01f : y0});
        s.color = {0, 255, 0, 255};
        s.thickness = 3;
        put(app, "strokes_map", s);
        // The ids are kept because the deletion phase erases the first of these strokes.
        outbound_strokes.push_back(s.id);
        note(fmt::format("pen stroke {} of 3", step + 1));
        ++step;
      } else if (step == 3) {
        // The half-transparent wide band is not added to the remembered ids, so it is never the
        // stroke chosen for erasing.
        m::StrokeData s;
        s.id = shared::sys::new_uuid_v4(), s.author = config.host_name;
        s.points = {{0.15f, 0.5f}, {0.5f, 0.5f}, {0.85f, 0.5f}};
        s.color = {255, 255, 0, 128};
        s.thickness = 15;
        put(app, "strokes_map", s);
        note("highlighter band");
        ++step;
      } else {
        enter(Phase::WaitingForIosDrawing);
      }
      break;
    case Phase::WaitingForIosDrawing: waiting_for_drawing(app, painted); break;
    case Phase::DesktopToIosAnnotations: {
      // One record of a different kind goes out per interval, each in its own map and under a new
      // id.
      if (!action_due()) break;
      const std::string id = shared::sys::new_uuid_v4();
      const m::Color black{0, 0, 0, 255};
      switch (step) {
        case 0:
          put(app, "texts_map", m::TextData{id, config.host_name, 0, {0.2f, 0.2f}, "Desktop Note", black, 16});
          note("text box");
          break;
        case 1:
          put(app, "vemu_stamps_map", m::VemuStampData{id, config.host_name, 0, {0.3f, 0.35f}, m::VemuFinger::P, black, 20});
          note("VEMU stamp p");
          break;
        case 2:
          put(app, "barres_map", m::BarreData{id, config.host_name, 0, {0.3f, 0.45f}, {0.6f, 0.45f}, "C.III", black, 2});
          note("barre C.III");
          break;
        case 3:
          put(app, "accidental_stamps_map",
              m::AccidentalStampData{id, config.host_name, 0, {0.45f, 0.35f}, m::Accidental::Sharp, black, 20});
          note("accidental sharp");
          break;
        default:
          enter(Phase::WaitingForIosAnnotations);
          // Returning here skips the increment below. Entering a phase has just set the step to
          // zero, and adding one would make the next phase start at its second step.
          return std::nullopt;
      }
      ++step;
      break;
    }
    case Phase::WaitingForIosAnnotations: waiting_for_annotations(app); break;
    case Phase::PageTurnAndPresenterFollow: page_turn(app); break;
    case Phase::WaitingForIosPresenterRequest:
      // The request is only noticed here. It stays in the queue, and the handoff looks it up again
      // before granting it.
      if (auto r = pending_request_from(app.room_sync.presenter_requests, config.ios_name)) {
        note("presenter request from " + ct::debug_text(*r));
        enter(Phase::HandoffToIos);
      }
      break;
    case Phase::HandoffToIos: handoff(app); break;
    case Phase::WaitingForIosPresenterMoves: presenter_moves(app); break;
    case Phase::DeletionSync: deletion_sync(app); break;
    case Phase::Teardown: return teardown(app);
    case Phase::Completed: return 0;
    case Phase::Failed: return 1;
  }
  // Most phase functions return nothing, so a failure inside one is turned into the exit code
  // here, in the same tick.
  if (phase == Phase::Failed) return 1;
  return std::nullopt;
}

// Without credentials no session token is set, and teardown later takes that as the sign to skip
// deleting the room.
void CrossTestDriver::signing_in(PdfViewerApp& app) {
  if (!config.credentials) {
    note("no credentials: signing nothing in (local relay only)");
    enter(Phase::Connecting);
    return;
  }
  // The receiver also marks that the login has started, so the thread is launched once and later
  // ticks only poll.
  if (!sign_in_rx_) {
    auto [tx, rx] = shared::channel<SignInAnswer>();
    sign_in_rx_ = std::move(rx);
    // The thread is detached and may outlast the driver, so it takes its own copies of the login
    // function and the credentials and does not touch the driver.
    std::thread([tx = std::move(tx), login = service.email_login, creds = *config.credentials]() mutable {
      shared::run_guarded([&] {
        auto r = login(creds.first, creds.second);
        // An error is passed on as it is, a signed-in outcome yields the identity, and any other
        // outcome is reported as an unverified address.
        if (!r) {
          (void)tx.send(shared::fail(r.error()));
        } else if (auto* in = std::get_if<api::SignupOutcome::SignedIn>(&r->value)) {
          (void)tx.send(in->identity);
        } else {
          (void)tx.send(shared::fail(creds.first + " has not verified its address"));
        }
      });
    }).detach();
    note("signing in");
    return;
  }
  auto answer = sign_in_rx_->try_recv();
  // No answer yet means trying again next tick. If none ever comes, the phase limit ends the run.
  if (!answer) return;
  if (!*answer) {
    fail("sign-in failed: " + answer->error());
    return;
  }
  session_token = (*answer)->token;
  note("signed in as " + (*answer)->email);
  // The identity goes straight into the account controller, while the token is kept separately for
  // the calls teardown makes.
  app.account.auth->state.value = auth::AuthState::SignedIn{**answer};
  enter(Phase::Connecting);
}

void CrossTestDriver::connecting(PdfViewerApp& app) {
  // A local score that is already open is used as it stands. Otherwise the configured one is
  // copied and the copy is opened, so the run works on the copy and not on the source file.
  if (!score_copy) {
    if (local_document_open(app)) {
      note("using the score already open");
      enter(Phase::InitRoom);
      return;
    }
    // A folder of our own: a copy never goes to a name others could have placed.
    std::error_code ec;
    const auto tmp = std::filesystem::temp_directory_path(ec);
    // A failed lookup of the temporary folder is turned into the same result type as a failed
    // folder creation, so one check covers both. The process id in the name tells runs apart.
    auto dir = ec ? shared::Result<std::filesystem::path>(shared::fail(ec.message()))
                  : shared::sys::make_private_unique(tmp, fmt::format("zorvy_vemu_cross_pdf_{}", ::getpid()));
    if (!dir) {
      fail(fmt::format("could not copy {}: {}", config.score_pdf.string(), dir.error()));
      return;
    }
    const auto copy = *dir / "cross_test_score.pdf";
    std::filesystem::copy_file(config.score_pdf, copy, ec);
    if (ec) {
      fail(fmt::format("could not copy {}: {}", config.score_pdf.string(), ec.message()));
      return;
    }
    open_file_path(app, copy);
    // Marks that opening was requested. Later ticks then only wait for the document to appear, and
    // the copy is not made again.
    score_copy = copy;
    return;
  }
  if (local_document_open(app)) {
    note("opened " + config.score_pdf.string());
    enter(Phase::InitRoom);
  }
}

// The first tick shares the score, and the following ones wait for the relay connection.
void CrossTestDriver::init_room(PdfViewerApp& app) {
  if (!room_code) {
    const std::string code = ct::test_room_code();
    app.share.code_sharing_enabled = true;
    app.share.code_read_only = false;
    share_room_with_code(app, code, "Cross-platform prod test");
    const auto* room = std::get_if<AppMode::Room>(&app.mode.value);
    // Success is read from the mode: the application must now be in a room with exactly this code.
    // An update prompt or a toast may explain a refusal, so both go into the failure text.
    if (room && room->code == code) {
      room_code = code;
      note("sharing room " + code);
    } else {
      fail(fmt::format("sharing did not open a room (update modal: {}, toast: {})",
                       ct::bool_text(app.status.windows.update_required_open), ct::debug_text(toast_text(app))));
    }
    return;
  }
  // Only a handle that reports itself unconnected holds the phase back.
  if (app.room_sync.handle && !app.room_sync.handle->is_connected()) return;
  write_status("waiting_peer");
  note("connected to the relay; waiting for the iOS peer");
  enter(Phase::WaitingForIosPeer);
}

void CrossTestDriver::waiting_for_drawing(PdfViewerApp& app, const Painted& painted) {
  metrics.received_ios_strokes = ios_strokes(current_snapshot(app.doc()), config.ios_name);
  if (metrics.received_ios_strokes == 0) return;
  // Paint information is optional. Without it the stroke's arrival is enough and the painted
  // metric is left alone. With it, an empty colour list or one lacking the exact blue keeps the
  // phase waiting.
  if (painted) {
    if (painted->empty()) return;
    if (std::none_of(painted->begin(), painted->end(), is_ios_blue)) return;
    metrics.painted_ios_stroke = true;
  }
  note(fmt::format("received {} iOS stroke(s)", metrics.received_ios_strokes));
  enter(Phase::DesktopToIosAnnotations);
}

void CrossTestDriver::waiting_for_annotations(PdfViewerApp& app) {
  const auto a = ios_annotations(current_snapshot(app.doc()), config.ios_name);
  if (!a.comment_id || a.lh_stamps == 0 || a.ligados == 0 || a.fretboards == 0) return;
  metrics.received_ios_comments = 1;
  // Ligados are required above but not counted in this figure: two left-hand stamps, one ligado
  // and one fretboard diagram give 3.
  metrics.received_ios_stamps = a.lh_stamps + a.fretboards;
  // Kept so that the deletion phase can watch for this very comment to vanish.
  ios_comment_id = a.comment_id;
  note("received iOS annotations: " + a.text());
  enter(Phase::PageTurnAndPresenterFollow);
}

// The result comes from asking who presents afterwards, not from the crowning call. Outside a room
// nobody is crowned, and the answer is simply whether we already present.
bool CrossTestDriver::take_floor(PdfViewerApp& app) {
  const std::string me = app.user_name();
  if (app.mode.is_room()) crown_presenter(app, me, me);
  return get_active_presenter(app) == me;
}

// Does one action per interval: step 0 takes the floor, 1 goes to page 1, 2 zooms, 3 asks for page
// 1 again at the new zoom, and step 4 moves on.
void CrossTestDriver::page_turn(PdfViewerApp& app) {
  if (!action_due()) return;
  switch (step) {
    case 0:
      if (!take_floor(app)) {
        fail("taking the floor did not make us the presenter");
        return;
      }
      note("presenting");
      break;
    case 1:
      app.board.pending_page_scroll = 1;
      note("page turn to page 1");
      break;
    case 2:
      app.zoom = 1.5f;
      note("zoom 1.5x");
      break;
    case 3:
      app.board.pending_page_scroll = 1;
      note("pan across page 1");
      break;
    default:
      enter(Phase::WaitingForIosPresenterRequest);
      return;
  }
  ++step;
}

void CrossTestDriver::handoff(PdfViewerApp& app) {
  if (!action_due()) return;
  // Looked up again because an interval may have passed since the request was seen, and it can
  // have left the queue by then.
  auto r = pending_request_from(app.room_sync.presenter_requests, config.ios_name);
  if (!r) {
    fail("the request vanished before it could be granted");
    return;
  }
  crown_presenter(app, r->first, r->second);
  // Removes every queued entry with the same first name, so a repeated request does not remain
  // after the grant. The comparison is against the copy, which the erasing cannot disturb.
  std::erase_if(app.room_sync.presenter_requests, [&](const auto& q) { return q.first == r->first; });
  app.share.room_window_open = false;
  metrics.handoff_granted = true;
  note("granted the floor to " + r->first);
  enter(Phase::WaitingForIosPresenterMoves);
}

void CrossTestDriver::presenter_moves(PdfViewerApp& app) {
  const auto& f = app.presence.followed_viewport;
  if (!f || f->user != config.ios_name) return;
  const float x = f->view.center.x, y = f->view.center.y;
  // Each axis may differ by up to 0.05 from (0.35, 0.6): a centre at (0.38, 0.57) matches, one at
  // (0.42, 0.6) does not. The match is remembered, so the partner may move on before the other
  // conditions hold.
  if (std::fabs(x - 0.35f) <= 0.05f && std::fabs(y - 0.6f) <= 0.05f) metrics.framing_centre_matched = true;
  if (!(app.presence.follow_presenter && f->view.page == 1 && metrics.framing_centre_matched)) return;
  // Asked last, so that waiting for the partner does not use up the action slot.
  if (!action_due()) return;
  note(fmt::format("following {} on page 1 at {}", config.ios_name,
                   ct::debug_text(std::optional<std::pair<float, float>>(std::pair{x, y}))));
  if (!take_floor(app)) {
    fail("taking the floor back did not make us the presenter");
    return;
  }
  note("took the floor back");
  enter(Phase::DeletionSync);
}

void CrossTestDriver::deletion_sync(PdfViewerApp& app) {
  // The two directions are checked in turn: first our own stroke is erased and sent, then the
  // partner's comment has to disappear.
  if (step == 0) {
    if (!action_due()) return;
    if (outbound_strokes.empty()) {
      fail("no outbound stroke to erase");
      return;
    }
    const std::string id = outbound_strokes.front();
    {
      auto txn = app.doc().transact_mut();
      txn.remove(app.doc().get_or_insert_map("strokes_map"), id);
    }
    sync::broadcast_crdt_update(app);
    note("erased stroke " + id);
    step = 1;
    // The check for the comment starts on a later tick, after the erase has gone out.
    return;
  }
  if (!ios_comment_id) {
    fail("lost track of the iOS comment");
    return;
  }
  const auto& snap = current_snapshot(app.doc());
  // The search goes by id, so another comment with the same text does not keep the phase waiting.
  if (std::any_of(snap.comments.begin(), snap.comments.end(), [&](const auto& c) { return c.id == *ios_comment_id; }))
    return;
  note("the iOS comment was undone");
  enter(Phase::Teardown);
}

// Step 0 writes the closing text for the partner, step 1 waits for it to leave and then leaves
// too, step 2 waits out the grace period and starts the deletion, and step 3 waits for the answer.
// The order lets the partner read the closing text while the room still exists.
std::optional<int> CrossTestDriver::teardown(PdfViewerApp& app) {
  switch (step) {
    case 0:
      if (!action_due()) return std::nullopt;
      put(app, "texts_map",
          m::TextData{shared::sys::new_uuid_v4(), config.host_name, 0, {0.05f, 0.05f}, "CROSS_TEST_DONE",
                      {128, 128, 128, 255}, 16});
      note("told the partner we are done");
      step = 1;
      return std::nullopt;
    case 1:
      if (roster_holds(app, config.ios_name)) return std::nullopt;
      note("the partner has left");
      // The stop flag is raised while the handle is still at hand, before the connection is
      // dropped.
      if (app.room_sync.handle) app.room_sync.handle->stop().store(true);
      sync::drop_room_connection(app);
      app.mode.value = AppMode::LocalDocument{};
      // Must be set before step 2, which reads it without checking.
      left_room_at = now();
      step = 2;
      return std::nullopt;
    case 2: {
      if (now() - *left_room_at < config.teardown_grace) return std::nullopt;
      // Deletion needs both the token and the code. Lacking either, the run still passes.
      if (!session_token || !room_code) return finish("no session, so no room to delete (local relay only)");
      std::optional<history::RemoteRecentRoom> recent;
      // The room's entry is looked up on this thread and copied, so the worker does not read the
      // history.
      for (const auto& item : app.history().config.items)
        if (item.id == *room_code) {
          recent = history::RemoteRecentRoom::from_item(item);
          break;
        }
      auto [tx, rx] = shared::channel<DeleteAnswer>();
      delete_rx_ = std::move(rx);
      std::thread([tx = std::move(tx), svc = service, token = *session_token, code = *room_code, recent]() mutable {
        shared::run_guarded([&] {
          // The recent-room push comes before the deletion and its result is ignored: only the
          // deletion decides the outcome.
          if (recent) (void)svc.push_recent_room(token, *recent);
          auto r = svc.delete_room(token, code);
          if (r) (void)tx.send(shared::Ok{});
          else (void)tx.send(shared::fail(r.error()));
        });
      }).detach();
      note("deleting the room on the server");
      step = 3;
      return std::nullopt;
    }
    default: {
      // A missing receiver is treated like a pending answer, which leaves the phase limit to end
      // the wait.
      auto answer = delete_rx_ ? delete_rx_->try_recv() : std::nullopt;
      if (!answer) return std::nullopt;
      if (!*answer) {
        fail("deleting the room failed: " + answer->error());
        return 1;
      }
      return finish("room deleted");
    }
  }
}

// The first note is logged under the old phase and the second under the completed one. The status
// is written after both, so its log holds them.
std::optional<int> CrossTestDriver::finish(std::string_view text) {
  note(text);
  phase = Phase::Completed;
  note("passed");
  write_status("passed", Phase::Completed);
  std::cout << "[CROSS_TEST_PASS] desktop" << std::endl;
  return 0;
}

// The driver is taken out of the application for the length of its tick and owned here, so nothing
// the tick does to the application's slot can destroy it while it runs. An empty result means no
// exit is due.
std::optional<int> tick_test_driver(PdfViewerApp& app, const CrossTestDriver::Painted& painted) {
  auto slot = std::move(app.test_driver);
  auto* d = dynamic_cast<CrossTestDriver*>(slot.get());
  if (!d) {
    // A driver of another kind goes back untouched, unless the slot has been filled in the
    // meantime.
    if (!app.test_driver) app.test_driver = std::move(slot);
    return std::nullopt;
  }
  auto code = d->tick(app, painted);
  app.test_driver = std::move(slot);  // a driver that appeared meanwhile is dropped
  return code;
}

}  // namespace client::app
