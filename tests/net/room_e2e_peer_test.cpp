// End to end through the Node relay: two application objects and a member made of yjs alone
// converge; a relay killed and restarted mid-session loses nothing; a read-only member sends no
// edit and the relay drops one forged anyway; a read-only presenter stands down for everyone; a
// read-only follower keeps its own zoom; a member's rights come from the room it joins.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "client/actions/following.h"
#include "client/actions/presenter_role.h"
#include "client/actions/zoom_span.h"
#include "client/app/pdf_viewer_app.h"
#include "client/pdf_merge/insertion.h"
#include "client/sync/room_sync.h"
#include "shared/pdf/blank_pdf.h"
#include "tests/net/child_process.h"
#include "tests/net/relay_peer.h"

namespace {

using namespace client::sync;
namespace msg = shared::messages;
using client::app::PdfViewerApp;
using net_test::ChildProcess;
using net_test::Json;
using net_test::RelayPeer;
namespace fs = std::filesystem;

// Eight bytes are enough for a score here because Member's load_pdf hook just stores what arrives.
// The tests compare them byte for byte to tell whether a joiner got the host's PDF. The insertion
// test needs real pages and generates its own.
const std::vector<uint8_t> kPdf{'%', 'P', 'D', 'F', '-', '1', '.', '4'};

// A stroke as the encoded bytes a strokes_map value holds, for writers that bypass the
// application: the yjs member and the forging documents. It uses the shared encoder so that an
// application receiving it can decode it into its mirror.
std::vector<uint8_t> stroke_bytes(const std::string& id, float thickness) {
  shared::model::StrokeData s;
  s.id = id;
  s.author = "yjs";
  s.thickness = thickness;
  s.points = {{0.25f, 0.5f}};
  return shared::encode(s);
}

// The document as {map: {key: hex}}, empty maps left out (they are never sent).
Json dump(const ydoc::Doc& doc) {
  // Starts as an object, not null, so a document with no entries still compares equal to what
  // without_empty leaves of a document of empty maps.
  Json out = Json::object();
  auto t = doc.transact();
  for (const auto& name : doc.root_names()) {
    auto m = doc.get_map(name);
    Json entries = Json::object();
    t.for_each(*m, [&](std::string_view k, const ydoc::ValueView& v) {
      // Bytes become hex and other values their JSON form. The yjs member and the relay have to
      // report the same shape, or the equality checks between the documents would fail on equal
      // content.
      entries[std::string(k)] = v.is_bytes() ? net_test::hex({v.bytes.begin(), v.bytes.end()}) : v.to_json();
    });
    if (!entries.empty()) out[name] = entries;
  }
  return out;
}
Json without_empty(Json j) {
  // erase invalidates the iterator and returns the next one, so the loop takes its step from there
  // and calls std::next just for entries it keeps.
  for (auto it = j.begin(); it != j.end();) it = it->empty() ? j.erase(it) : std::next(it);
  return j;
}

// A whole application object pointed at the relay and driven by hand: incoming messages wait until
// a test runs drain_network, usually through frames_until. Live members need distinct names,
// because the folder is made from the process id and the name and is wiped on construction and
// destruction.
class Member {
 public:
  Member(const std::string& name, uint64_t client_id, const RelayPeer& relay)
      : folder_(fs::temp_directory_path() / ("net-e2e-" + std::to_string(::getpid()) + "-" + name)) {
    fs::remove_all(folder_);
    app = PdfViewerApp::with_session({folder_, name, shared::sys::system_clock(), client_id});
    app->room_sync.relay_url = relay.url();
    app->room_sync.net_options.time_scale = 10;  // back-off and pings ten times faster
    // No page stream: holding the bytes is what the room needs.
    app->room_sync.hooks.load_pdf = [a = app.get()](std::vector<uint8_t> b) {
      a->document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(std::move(b));
    };
  }
  ~Member() {
    // The application goes first and explicitly. Members are destroyed after the destructor's
    // body, so without this the folder would be deleted while the application still used it.
    app.reset();
    fs::remove_all(folder_);
  }
  void stroke(const std::string& id) {
    shared::model::StrokeData s;
    s.id = id;
    s.author = app->user_name();
    s.thickness = 2;
    // The write changes the local document and the broadcast is what offers it to the room. For a
    // read-only member the stroke therefore exists locally while no SyncUpdate leaves.
    app->write_one_step(s);
    broadcast_crdt_update(*app);
  }
  // Reads the mirror, not the document, so a true result also shows that the update was decoded
  // into the state the application works from.
  bool has(const std::string& id) const { return app->sidecar().strokes.contains(id); }
  // The mirror is what from_doc reads.
  bool mirror_matches() const {
    auto want = client::sidecar::SidecarState::from_doc(app->doc());
    // These two fields are copied from the live mirror, which takes them out of the comparison;
    // the rest has to equal a fresh reading of the document.
    want.pdf_path = app->sidecar().pdf_path;
    want.embedded_pdf = app->sidecar().embedded_pdf;
    return want == app->sidecar();
  }
  std::unique_ptr<PdfViewerApp> app;

 private:
  fs::path folder_;
};

// Frames of every member until the condition holds.
template <class F>
bool frames_until(std::initializer_list<Member*> members, F done, std::chrono::seconds limit = std::chrono::seconds(15)) {
  // A condition that is never true turns this into a timed wait with frames running. The tests use
  // that before checking that something did not arrive, and ignore the false it returns.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    // Members are drained before the condition is checked, so it sees the messages of this pass. A
    // member left out of the list gets no frames and its application takes in nothing meanwhile.
    for (auto* m : members) drain_network(*m->app);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A room member in a Node child process, with no application code behind it. Commands go to it as
// one JSON line each, and its answers are lines that begin with a fixed word, "ready" or "doc ".
class YjsMember {
 public:
  YjsMember(const RelayPeer& relay, const std::string& room, const std::string& token)
      : proc_({NET_NODE, NET_PEERS_DIR "/yjs_member.mjs", relay.url(), room, token}) {
    // Stays false when the process has not reported within 20 seconds, so a test must check it
    // before sending commands.
    ready = proc_.wait_for("ready", std::chrono::seconds(20)).has_value();
  }
  void set(const std::string& map, const std::string& key, const std::vector<uint8_t>& value) {
    proc_.write_line(Json{{"cmd", "set"}, {"map", map}, {"key", key}, {"hex", net_test::hex(value)}}.dump());
  }
  Json doc() {
    proc_.write_line(R"({"cmd":"dump"})");
    // The answer is "doc " followed by JSON, so substr(4) cuts off the prefix. Without an answer
    // the result is null, which equals no expected document, and a polling caller simply asks
    // again.
    auto line = proc_.wait_for("doc ");
    return line ? without_empty(Json::parse(line->substr(4))) : Json();
  }
  bool ready = false;

 private:
  ChildProcess proc_;
};

// Tells the relay which name each token stands for. This comes before the members say hello, and a
// restarted relay is told again. The first entry spells out std::pair so that the list's type can
// be deduced for the other two.
void tokens(RelayPeer& relay) {
  for (auto [t, n] : {std::pair{"tok-a", "ana"}, {"tok-b", "ben"}, {"tok-y", "yan"}})
    relay.cmd({{"cmd", "token"}, {"token", t}, {"name", n}});
}

// The stroke a1 is drawn while the document is still local, so it belongs to what the room starts
// with. Tests then take the arrival of a1 at another member as the sign that the join has
// completed.
void host(Member& a, const std::string& code) {
  a.app->document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(kPdf);
  a.app->mode.value = client::app::AppMode::LocalDocument{};
  a.stroke("a1");
  share_room_with_code(*a.app, code, "Quartet", "tok-a");
}

TEST(RoomEndToEnd, TwoAppsAndAYjsPeerConverge) {
  RelayPeer relay;
  tokens(relay);
  Member a("ana", 11, relay), b("ben", 12, relay);
  host(a, "AB12");
  // The room must exist at the relay before anyone joins it; a JoinRoom that overtook the InitRoom
  // would be refused as an unknown room.
  ASSERT_TRUE(relay.wait_recv("InitRoom"));
  begin_room(*b.app, "AB12", "tok-b");
  ASSERT_TRUE(frames_until({&a, &b}, [&] { return b.has("a1"); }));
  EXPECT_EQ(*b.app->pdf_bytes(), kPdf);
  EXPECT_EQ(std::get<client::app::AppMode::Room>(b.app->mode.value).name, std::optional<std::string>("Quartet"));
  YjsMember y(relay, "AB12", "tok-y");
  ASSERT_TRUE(y.ready);

  // No frames run between these writes, so neither application has seen the other's stroke when it
  // draws its own, and the edits have to merge.
  b.stroke("b1");
  a.stroke("a2");
  y.set("strokes_map", "y1", stroke_bytes("y1", 3));
  ASSERT_TRUE(frames_until({&a, &b}, [&] {
    for (auto* m : {&a, &b})
      for (auto id : {"a1", "a2", "b1", "y1"})
        if (!m->has(id)) return false;
    return true;
  }));
  const Json want = dump(a.app->doc());
  EXPECT_EQ(dump(b.app->doc()), want);
  Json from_yjs;
  // Both applications holding the strokes says nothing about the yjs process, which may still be
  // receiving. It is asked up to 3000 times with 10 ms between, ending at the first equal
  // document.
  for (int i = 0; i < 3000 && from_yjs != want; ++i) {
    from_yjs = y.doc();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(from_yjs, want);
  EXPECT_EQ(without_empty(relay.doc("AB12")), want);
  EXPECT_TRUE(a.mirror_matches());
  EXPECT_TRUE(b.mirror_matches());
  EXPECT_EQ(b.app->sidecar().strokes.at("y1").thickness, 3.0f);
  // The yjs member was started with a token and no name, so "yan" can come only from what the
  // relay knows of tok-y.
  EXPECT_EQ(get_connected_users(*a.app), (std::vector<std::string>{"ana", "ben", "yan"}));
}

TEST(RoomEndToEnd, ARelayRestartLosesNothing) {
  const fs::path store = fs::temp_directory_path() / ("net-e2e-store-" + std::to_string(::getpid()));
  fs::remove_all(store);
  fs::create_directories(store);
  // The store directory is what a second relay process can read the room back from after the first
  // is killed.
  auto relay = std::make_unique<RelayPeer>(std::vector<std::string>{"--store", store.string()});
  // The members keep the address they were given at construction, so the new relay has to listen
  // on the same port.
  const int port = relay->port;
  tokens(*relay);
  Member a("ana", 21, *relay), b("ben", 22, *relay);
  host(a, "CD34");
  ASSERT_TRUE(relay->wait_recv("InitRoom"));
  begin_room(*b.app, "CD34", "tok-b");
  ASSERT_TRUE(frames_until({&a, &b}, [&] { return b.has("a1") && a.app->room_sync.handle->is_connected(); }));

  relay->kill();
  // Both members must have noticed the loss before they draw. Otherwise a stroke could still be
  // handed to the old connection and the test would not cover offline edits.
  ASSERT_TRUE(frames_until({&a, &b}, [&] {
    return !a.app->room_sync.handle->is_connected() && !b.app->room_sync.handle->is_connected();
  }));
  a.stroke("a-offline");  // both edit while the relay is gone
  b.stroke("b-offline");
  frames_until({&a, &b}, [] { return false; }, std::chrono::seconds(1));
  // The new relay is constructed before the old object is released by the assignment. That works
  // because kill has already ended the old process and its hold on the port.
  relay = std::make_unique<RelayPeer>(std::vector<std::string>{"--port", std::to_string(port), "--store", store.string()});
  tokens(*relay);

  ASSERT_TRUE(frames_until({&a, &b}, [&] {
    // Besides the strokes, each member must stand at generation 2, the value after one reconnect,
    // so the edits are known to have crossed on a new connection.
    return a.has("b-offline") && b.has("a-offline") && a.app->room_sync.handle->generation() == 2 &&
           b.app->room_sync.handle->generation() == 2;
  }));
  EXPECT_TRUE(a.app->mode.is_room());
  EXPECT_TRUE(b.app->mode.is_room());
  EXPECT_EQ(dump(a.app->doc()), dump(b.app->doc()));
  const Json kept = relay->doc("CD34");
  for (auto id : {"a1", "a-offline", "b-offline"}) EXPECT_TRUE(kept["strokes_map"].contains(id)) << id;
  EXPECT_TRUE(a.mirror_matches());
  EXPECT_TRUE(b.mirror_matches());
  fs::remove_all(store);
}

TEST(RoomEndToEnd, AReadOnlyMemberSendsNothingAndAForgedEditIsDropped) {
  RelayPeer relay;
  tokens(relay);
  // Set before ben joins, so that he is a viewer from his first moment in the room.
  relay.cmd({{"cmd", "readonly"}, {"name", "ben"}, {"value", true}});
  Member a("ana", 31, relay), b("ben", 32, relay);
  host(a, "EF56");
  ASSERT_TRUE(relay.wait_recv("InitRoom"));
  begin_room(*b.app, "EF56", "tok-b");
  ASSERT_TRUE(frames_until({&a, &b}, [&] { return b.has("a1") && b.app->read_only; }));
  ASSERT_TRUE(relay.wait([](const Json& j) { return j["kind"] == "recv" && j["type"] == "Resync" && j["name"] == "ben"; }));
  b.stroke("b-viewing");
  frames_until({&a, &b}, [] { return false; }, std::chrono::seconds(1));
  for (const auto& e : relay.seen)
    EXPECT_FALSE(e["kind"] == "recv" && e["name"] == "ben" && e["type"] == "SyncUpdate") << e.dump();

  // Another connection with ben's token sends an edit: the relay drops it.
  ydoc::Doc forger{ydoc::DocOptions{77}};
  {
    auto t = forger.transact_mut();
    t.insert(forger.get_or_insert_map("strokes_map"), "forged", stroke_bytes("forged", 1));
  }
  // A bare network thread has no application to hold the edit back, so this exercises the relay's
  // own check and not the one in ben's client.
  auto ends = spawn_network_thread(relay.url(), msg::JoinRoom{"EF56", "tok-b", "0.1.43"}, {});
  ASSERT_TRUE(ends.outgoing.send(msg::SyncUpdate{"EF56", forger.encode_state_as_update()}));
  auto dropped = relay.wait([](const Json& j) { return j["kind"] == "recv" && j["type"] == "SyncUpdate"; });
  ASSERT_TRUE(dropped);
  EXPECT_EQ((*dropped)["dropped"], true);
  // Gives an edit that was wrongly passed on a second to reach ana before its absence is checked.
  frames_until({&a}, [] { return false; }, std::chrono::seconds(1));
  EXPECT_FALSE(a.has("forged"));

  // Allowed again: the held edit goes out.
  relay.cmd({{"cmd", "readonly"}, {"name", "ben"}, {"value", false}});
  EXPECT_TRUE(frames_until({&a, &b}, [&] { return a.has("b-viewing"); }));
}

// The room the relay sends a member who joins now.
msg::RoomState room_state_for_joiner(const RelayPeer& relay, const std::string& code) {
  // Joins without a token on a connection of its own, so the answer shows what the relay holds and
  // not what some application has cached.
  auto ends = spawn_network_thread(relay.url(), msg::JoinRoom{code, std::nullopt, "0.1.43"}, {});
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    // Other message kinds may come before the RoomState; they are read and skipped.
    while (auto m = ends.incoming.try_recv())
      if (auto* rs = std::get_if<msg::RoomState>(&*m)) return *rs;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // An ASSERT cannot be used in a function that returns a value. The failure is recorded and an
  // empty RoomState returned, so the caller's comparisons fail too instead of crashing.
  ADD_FAILURE() << "no RoomState for " << code;
  return {};
}

// The full state of a fresh document that holds one stroke. Each caller passes a different client
// id, because Yjs identifies an edit by client and clock, and two documents sharing an id would
// clash when merged.
std::vector<uint8_t> with_stroke(uint64_t client, const std::string& id) {
  ydoc::Doc d{ydoc::DocOptions{client}};
  {
    auto t = d.transact_mut();
    t.insert(d.get_or_insert_map("strokes_map"), id, stroke_bytes(id, 1));
  }
  return d.encode_state_as_update();
}

// For a room the relay holds, InitRoom is a join: its PDF never replaces the room's, and its
// state counts only from a member who may edit.
TEST(RoomEndToEnd, AnInitRoomForAHeldRoomIsAJoin) {
  RelayPeer relay;
  tokens(relay);
  relay.cmd({{"cmd", "readonly"}, {"name", "ben"}, {"value", true}});
  Member a("ana", 41, relay);
  host(a, "GH78");
  ASSERT_TRUE(relay.wait_recv("InitRoom"));
  // Differs from kPdf so that a replaced score would show in the comparisons below.
  const std::vector<uint8_t> other_pdf{'%', 'P', 'D', 'F', '-', 'x'};

  auto ben = spawn_network_thread(relay.url(), msg::InitRoom{"GH78", other_pdf, with_stroke(77, "forged"), "tok-b", "0.1.43"}, {});
  auto seen = relay.wait([](const Json& j) { return j["kind"] == "recv" && j["name"] == "ben"; });
  ASSERT_TRUE(seen);
  // The viewer's hello is marked dropped as far as its state goes, yet the connection is still
  // served: further down ben receives the room's own PDF.
  EXPECT_EQ((*seen)["dropped"], true);
  auto yan = spawn_network_thread(relay.url(), msg::InitRoom{"GH78", other_pdf, with_stroke(78, "y1"), "tok-y", "0.1.43"}, {});
  ASSERT_TRUE(relay.wait([](const Json& j) { return j["kind"] == "recv" && j["name"] == "yan"; }));

  const auto later = room_state_for_joiner(relay, "GH78");
  EXPECT_EQ(later.pdf_bytes, kPdf);
  const Json kept = relay.doc("GH78");
  EXPECT_FALSE(kept["strokes_map"].contains("forged"));
  EXPECT_TRUE(kept["strokes_map"].contains("y1"));  // yan may edit
  EXPECT_TRUE(kept["strokes_map"].contains("a1"));
  // The member who sent InitRoom is given the room as a joiner is.
  bool ben_got_room = false;
  for (int i = 0; i < 6000 && !ben_got_room; ++i) {
    while (auto m = ben.incoming.try_recv())
      if (auto* rs = std::get_if<msg::RoomState>(&*m)) ben_got_room = rs->pdf_bytes == kPdf;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(ben_got_room);
  frames_until({&a}, [] { return false; }, std::chrono::seconds(1));
  EXPECT_FALSE(a.has("forged"));
}

// The host inserts pages, its connection drops and comes back with the hello it started with:
// a member who joins afterwards still gets the score with the new pages.
TEST(RoomEndToEnd, AReconnectAfterAnInsertionKeepsTheNewPdf) {
  RelayPeer relay;
  tokens(relay);
  Member a("ana", 51, relay);
  // The insertion works on the pages of a PDF, which kPdf does not have, so this test starts from
  // a generated score.
  auto score = shared::pdf::generate_blank_pdf({2, {612.0f, 792.0f}, shared::pdf::kDefaultPaper});
  ASSERT_TRUE(score);
  a.app->document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(*score);
  a.app->mode.value = client::app::AppMode::LocalDocument{};
  share_room_with_code(*a.app, "IJ90", "Quartet", "tok-a");
  ASSERT_TRUE(relay.wait_recv("InitRoom"));
  ASSERT_TRUE(frames_until({&a}, [&] { return a.app->room_sync.handle->is_connected(); }));

  client::pdf_merge::apply_insert_blank(*a.app, 3, shared::pdf::kDefaultPaper, false);
  // The splice has to finish before pdf_bytes is read below, or the copy taken could still be the
  // old score.
  client::pdf_merge::wait_for_splice(*a.app);
  ASSERT_TRUE(relay.wait_recv("ReplaceDocument"));
  const std::vector<uint8_t> inserted = *a.app->pdf_bytes();
  // Guards the final checks: if the insertion changed nothing, they would pass without proving
  // anything.
  ASSERT_NE(inserted, *score);

  relay.cmd({{"cmd", "close"}, {"name", "ana"}});
  ASSERT_TRUE(relay.wait_kind("closed"));
  ASSERT_TRUE(relay.wait_recv("InitRoom"));  // the same hello, with the old PDF
  ASSERT_TRUE(frames_until({&a}, [&] { return a.app->room_sync.handle->generation() == 2; }));
  // Leaves time for the repeated hello to do its harm, at the relay or at the host, before both
  // are compared with the new PDF.
  frames_until({&a}, [] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(room_state_for_joiner(relay, "IJ90").pdf_bytes, inserted);
  EXPECT_EQ(*a.app->pdf_bytes(), inserted);
}

// A code too long for the relay's store is refused; the relay and its other rooms stay up.
TEST(RoomEndToEnd, ATooLongRoomCodeIsRefused) {
  const fs::path store = fs::temp_directory_path() / ("net-e2e-long-" + std::to_string(::getpid()));
  fs::remove_all(store);
  fs::create_directories(store);
  RelayPeer relay({"--store", store.string()});
  tokens(relay);
  Member a("ana", 61, relay);
  host(a, "KL12");
  ASSERT_TRUE(relay.wait_recv("InitRoom"));
  const std::string code(300, 'Q');
  // Both ways into a room carry the code, so hosting and joining are tried in turn and must get
  // the same refusal.
  for (msg::MessagePayload hello : {msg::MessagePayload{msg::InitRoom{code, kPdf, {0, 0}, "tok-y", "0.1.43"}},
                                    msg::MessagePayload{msg::JoinRoom{code, "tok-y", "0.1.43"}}}) {
    auto ends = spawn_network_thread(relay.url(), hello, {});
    std::optional<std::string> error;
    for (int i = 0; i < 6000 && !error; ++i) {
      while (auto m = ends.incoming.try_recv())
        if (auto* e = std::get_if<msg::Error>(&*m)) error = e->text;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Comparing optionals makes a missing answer fail here as well: after about 30 seconds of
    // polling, error is still empty.
    EXPECT_EQ(error, std::optional<std::string>("Room code too long"));
  }
  // Still up: the held room takes an edit and hands it to a new member.
  a.stroke("a2");
  ASSERT_TRUE(relay.wait_recv("SyncUpdate"));
  const auto later = room_state_for_joiner(relay, "KL12");
  EXPECT_EQ(later.pdf_bytes, kPdf);
  EXPECT_TRUE(relay.doc("KL12")["strokes_map"].contains("a2"));
  fs::remove_all(store);
}

// The room's access as the service keeps it: invite-only turns away everyone uninvited; a
// read-only code makes code joiners viewers, and the relay drops their edits; an editor's
// invitation still edits.
TEST(RoomEndToEnd, TheRelayHoldsARoomsAccess) {
  RelayPeer relay;
  tokens(relay);
  Member a("ana", 71, relay), b("ben", 72, relay), y("yan", 73, relay);
  host(a, "MN34");
  ASSERT_TRUE(relay.wait_recv("InitRoom"));

  // Ben is the one invitee and is not among the read-only ones, so he should get in as an editor
  // while yan is turned away.
  relay.cmd({{"cmd", "access"}, {"room", "MN34"}, {"invite_only", true}, {"read_only_code", false},
             {"invitees", {"ben"}}, {"read_only_invitees", Json::array()}});
  begin_room(*y.app, "MN34", "tok-y");
  auto refused = relay.wait([](const Json& j) { return j["kind"] == "recv" && j["name"] == "yan"; });
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["refused"], "not invited");
  frames_until({&y}, [&] { return !y.app->mode.is_room(); });
  EXPECT_FALSE(y.has("a1"));
  begin_room(*b.app, "MN34", "tok-b");
  ASSERT_TRUE(frames_until({&a, &b}, [&] { return b.has("a1"); }));
  EXPECT_FALSE(b.app->read_only);

  relay.cmd({{"cmd", "access"}, {"room", "MN34"}, {"invite_only", false}, {"read_only_code", true},
             {"invitees", {"ben"}}, {"read_only_invitees", Json::array()}});
  // A new name gives this member its own folder, since the first yan is still alive and using his.
  // To the relay both are yan, because the token decides.
  Member y2("yan2", 74, relay);  // signs in with yan's token
  begin_room(*y2.app, "MN34", "tok-y");
  ASSERT_TRUE(frames_until({&a, &b, &y2}, [&] { return y2.has("a1") && y2.app->read_only; }));
  // The code now makes viewers, but ben came in by an invitation that lets him edit and ana is the
  // host, so neither flag may change.
  EXPECT_FALSE(b.app->read_only);
  EXPECT_FALSE(a.app->read_only);
  b.stroke("b-edit");
  EXPECT_TRUE(frames_until({&a, &b, &y2}, [&] { return a.has("b-edit") && y2.has("b-edit"); }));

  // A forged edit on yan's code join is dropped.
  ydoc::Doc forger{ydoc::DocOptions{79}};
  {
    auto t = forger.transact_mut();
    t.insert(forger.get_or_insert_map("strokes_map"), "forged", stroke_bytes("forged", 1));
  }
  auto ends = spawn_network_thread(relay.url(), msg::JoinRoom{"MN34", "tok-y", "0.1.43"}, {});
  ASSERT_TRUE(ends.outgoing.send(msg::SyncUpdate{"MN34", forger.encode_state_as_update()}));
  // The name is part of the filter because ben's accepted b-edit is also a SyncUpdate in the
  // relay's events.
  auto dropped = relay.wait([](const Json& j) { return j["kind"] == "recv" && j["type"] == "SyncUpdate" && j["name"] == "yan"; });
  ASSERT_TRUE(dropped);
  EXPECT_EQ((*dropped)["dropped"], true);
  EXPECT_FALSE(relay.doc("MN34")["strokes_map"].contains("forged"));
}

std::string toast(const PdfViewerApp& app) { return app.status.status ? app.status.status->text : ""; }

// A mistyped code (letter O for zero): the relay's own words show as a failure toast, the member
// is back on the home screen, and its network thread lets the room go.
TEST(RoomEndToEnd, AnUnknownCodeIsToldAndLeavesForHome) {
  RelayPeer relay;
  tokens(relay);
  Member b("ben", 91, relay);
  ASSERT_TRUE(b.app->mode.is_home());
  begin_room(*b.app, "AB1O", "tok-b");
  auto refused = relay.wait_recv("JoinRoom");
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["refused"], "unknown room");
  ASSERT_TRUE(frames_until({&b}, [&] { return !b.app->mode.is_room(); }));
  EXPECT_TRUE(b.app->mode.is_home());
  EXPECT_EQ(toast(*b.app), "Server Error: Room not found");
  EXPECT_TRUE(b.app->status.status && b.app->status.status->failure);
  EXPECT_TRUE(relay.wait_kind("closed"));
  // Back-off runs ten times faster in these tests, so a client that still wanted the room would be
  // expected to try again within this second.
  EXPECT_FALSE(relay.wait_kind("attempt", std::chrono::seconds(1)));
}

// A three-member room: ana hosts, ben may only view, yan edits.
struct ThreeMembers {
  // Declared before the members because they are built from its address. Destruction runs in
  // reverse, so the members leave while the relay is still up.
  RelayPeer relay;
  Member a{"ana", 81, relay}, b{"ben", 82, relay}, y{"yan", 83, relay};
  explicit ThreeMembers(const std::string& code) {
    tokens(relay);
    relay.cmd({{"cmd", "readonly"}, {"name", "ben"}, {"value", true}});
    host(a, code);
    if (!relay.wait_recv("InitRoom")) ADD_FAILURE() << "no InitRoom";
    begin_room(*b.app, code, "tok-b");
    begin_room(*y.app, code, "tok-y");
    if (!frames_until({&a, &b, &y}, [&] { return b.has("a1") && y.has("a1") && b.app->read_only; }))
      ADD_FAILURE() << "the members did not join";
    // Remembers the relay's number for the connection of ben's application. Forged connections use
    // the same token and so the same name, and this number is what tells them apart.
    auto joined = relay.wait([](const Json& j) { return j["kind"] == "recv" && j["type"] == "JoinRoom" && j["name"] == "ben"; });
    if (joined) ben_conn = (*joined)["conn"];
    relay.doc(code);  // every event so far read
  }
  bool frames(const std::function<bool()>& done) { return frames_until({&a, &b, &y}, done); }
  // The next SyncUpdate with ben's name: from his application or from another connection.
  std::optional<Json> ben_update(bool from_app) {
    // The last comparison works both ways: with from_app true it accepts ben's own connection,
    // with false any other connection signed in as ben.
    return relay.wait([&](const Json& j) {
      return j["kind"] == "recv" && j["type"] == "SyncUpdate" && j["name"] == "ben" && (j["conn"] == ben_conn) == from_app;
    });
  }
  Json ben_conn;
};

TEST(RoomEndToEnd, AReadOnlyPresenterStandsDownForEveryone) {
  ThreeMembers r("PQ12");
  auto &a = r.a, &b = r.b, &y = r.y;
  client::app::crown_presenter(*a.app, "ben", "ben");
  ASSERT_TRUE(r.frames([&] { return client::app::is_presenting(*b.app) && y.app->presence.follow_presenter; }));
  EXPECT_EQ(toast(*y.app), "\U0001F451 ben is now the presenter");
  EXPECT_FALSE(b.app->presence.follow_presenter);

  client::app::trigger_stop_presenting(*b.app);
  // No frames have run since the call, so these checks show what standing down does on ben's own
  // device before the relay or anyone else reacts.
  EXPECT_FALSE(client::app::get_active_presenter(*b.app));
  EXPECT_EQ(toast(*b.app), "You stopped presenting");
  EXPECT_TRUE(b.app->presence.viewport_broadcast_muted);
  auto taken = r.ben_update(true);
  ASSERT_TRUE(taken);
  // The one edit accepted from this viewer: the relay marks it as a stand-down and does not set
  // the dropped field.
  EXPECT_EQ((*taken)["stand_down"], true);
  EXPECT_FALSE(taken->contains("dropped"));
  // The third member stops following and is told; the host sees nobody presenting.
  ASSERT_TRUE(r.frames([&] { return !y.app->presence.follow_presenter && !client::app::get_active_presenter(*a.app); }));
  EXPECT_FALSE(client::app::get_active_presenter(*y.app));
  EXPECT_EQ(toast(*y.app), "Presenter stopped presenting");
  // The relay reports text as JSON, so an emptied value reads as two quote characters. The key is
  // cleared, not removed.
  EXPECT_EQ(r.relay.doc("PQ12")["room_metadata"]["active_presenter_id"], "\"\"");
  // Still a viewer: ben's next attempt to present again goes nowhere.
  ydoc::Doc forger{ydoc::DocOptions{84}};
  // Starting from ben's document makes the forged write a successor of the current value. The
  // state vector taken next limits the update to that write, so the relay judges it and not the
  // whole document.
  ASSERT_TRUE(forger.apply_update(b.app->doc().encode_state_as_update()));
  const auto sv = forger.state_vector();
  {
    auto t = forger.transact_mut();
    t.insert_text(forger.get_or_insert_map("room_metadata"), "active_presenter_id", "ben");
  }
  auto ends = spawn_network_thread(r.relay.url(), msg::JoinRoom{"PQ12", "tok-b", "0.1.43"}, {});
  ASSERT_TRUE(ends.outgoing.send(msg::SyncUpdate{"PQ12", forger.encode_state_as_update(sv)}));
  auto dropped = r.ben_update(false);
  ASSERT_TRUE(dropped);
  EXPECT_EQ((*dropped)["dropped"], true);
}

// What the relay takes from a read-only member: only the current presenter's clearing of the
// presenter key, alone.
TEST(RoomEndToEnd, TheRelayTakesOnlyTheCurrentPresentersStandDownFromAViewer) {
  ThreeMembers r("PQ34");
  using Write = void (*)(ydoc::TransactionMut&, ydoc::Doc&);
  // Before each case the host crowns the presenter named here, then the write is sent under ben's
  // token. Except for the last case, every write must leave the room exactly as the crowning left
  // it.
  struct Case {
    const char* what;
    const char* presenter;
    Write write;
    bool taken;
  } cases[] = {
      {"clears while another presents", "yan",
       [](ydoc::TransactionMut& t, ydoc::Doc& d) { t.insert_text(d.get_or_insert_map("room_metadata"), "active_presenter_id", ""); },
       false},
      {"hands the role on", "ben",
       [](ydoc::TransactionMut& t, ydoc::Doc& d) { t.insert_text(d.get_or_insert_map("room_metadata"), "active_presenter_id", "yan"); },
       false},
      {"clears and draws", "ben",
       [](ydoc::TransactionMut& t, ydoc::Doc& d) {
         // The clearing alone would be accepted, but an update is taken or refused whole. With the
         // stroke beside it, the presenter key must keep "ben" as well.
         t.insert_text(d.get_or_insert_map("room_metadata"), "active_presenter_id", "");
         t.insert(d.get_or_insert_map("strokes_map"), "forged", stroke_bytes("forged", 1));
       },
       false},
      {"clears and erases", "ben",
       [](ydoc::TransactionMut& t, ydoc::Doc& d) {
         t.insert_text(d.get_or_insert_map("room_metadata"), "active_presenter_id", "");
         // Yjs carries a deletion apart from newly written items, so this case shows that the
         // relay looks at removals too; a1 has to survive.
         t.remove(d.get_or_insert_map("strokes_map"), "a1");
       },
       false},
      {"renames the room", "ben",
       [](ydoc::TransactionMut& t, ydoc::Doc& d) { t.insert_text(d.get_or_insert_map("room_metadata"), "room_name", "Mine"); },
       false},
      {"clears", "ben",
       [](ydoc::TransactionMut& t, ydoc::Doc& d) { t.insert_text(d.get_or_insert_map("room_metadata"), "active_presenter_id", ""); },
       true},
  };
  auto ends = spawn_network_thread(r.relay.url(), msg::JoinRoom{"PQ34", "tok-b", "0.1.43"}, {});
  // Incremented before use, so the six cases get ids 901 to 906. Each forger is a new document,
  // and reusing an id would give two different edits the same identity.
  uint64_t forger_id = 900;
  for (const auto& c : cases) {
    // The crowning is written anew even when the presenter stays, and the forged write below
    // follows it: the relay must hold it first.
    client::app::crown_presenter(*r.a.app, c.presenter, c.presenter);
    ASSERT_TRUE(r.relay.wait([](const Json& j) { return j["kind"] == "recv" && j["type"] == "SyncUpdate" && j["name"] == "ana"; }))
        << c.what;
    ASSERT_TRUE(r.frames([&] { return client::app::get_active_presenter(*r.y.app) == c.presenter; })) << c.what;
    ydoc::Doc forger{ydoc::DocOptions{++forger_id}};
    ASSERT_TRUE(forger.apply_update(r.a.app->doc().encode_state_as_update()));
    const auto sv = forger.state_vector();
    {
      auto t = forger.transact_mut();
      c.write(t, forger);
    }
    ASSERT_TRUE(ends.outgoing.send(msg::SyncUpdate{"PQ34", forger.encode_state_as_update(sv)}));
    auto seen = r.ben_update(false);
    ASSERT_TRUE(seen) << c.what;
    // The relay leaves the field out for an accepted update, so a missing value counts as not
    // dropped.
    EXPECT_EQ(seen->value("dropped", false), !c.taken) << c.what;
    const Json kept = r.relay.doc("PQ34");
    // For "hands the role on" the expected text is "ben" in quotes, the crowned presenter; for
    // "clears" it is the empty pair of quotes.
    EXPECT_EQ(kept["room_metadata"]["active_presenter_id"], c.taken ? "\"\"" : "\"" + std::string(c.presenter) + "\"")
        << c.what;
    EXPECT_FALSE(kept["strokes_map"].contains("forged")) << c.what;
    EXPECT_TRUE(kept["strokes_map"].contains("a1")) << c.what;
    EXPECT_EQ(kept["room_metadata"]["room_name"], "\"Quartet\"") << c.what;
  }
}

TEST(RoomEndToEnd, AReadOnlyFollowerKeepsItsZoomOnItsDevice) {
  ThreeMembers r("ST56");
  auto &a = r.a, &b = r.b;
  // Viewport and page are both 600 wide, which makes the visible share of the page simply 1 /
  // zoom: a zoom of 2.5 gives the 0.4 checked below.
  b.app->board.viewport_size = std::pair{600.0f, 400.0f};
  b.app->document.pages.page_sizes = {{600.0f, 800.0f}};
  client::app::trigger_start_presenting(*a.app);
  ASSERT_TRUE(r.frames([&] { return b.app->presence.follow_presenter; }));
  EXPECT_FALSE(b.app->presence.own_zoom_span);

  // Called for its side effect of reading in the events so far, so that before_zoom marks the
  // point after the joining traffic.
  r.relay.doc("ST56");
  const size_t before_zoom = r.relay.seen.size();
  b.app->zoom = 2.5f;  // shows 600 / (2.5 × 600) of the page's width
  client::app::note_user_zoom_change(*b.app);
  // The zoom does not count as chosen at once; frames run until settle_zoom_span reports that it
  // has been recorded.
  ASSERT_TRUE(r.frames([&] { return client::app::settle_zoom_span(*b.app); }));
  const auto kept = client::app::read_viewer_zoom_span(*b.app);
  ASSERT_TRUE(kept);
  EXPECT_FLOAT_EQ(*kept, 0.4f);

  // Following again, by the toggle and by a new presenter, brings the chosen span back.
  client::app::set_follow_viewport(*b.app, false);
  client::app::set_follow_viewport(*b.app, true);
  ASSERT_TRUE(b.app->presence.own_zoom_span);
  EXPECT_FLOAT_EQ(*b.app->presence.own_zoom_span, 0.4f);
  client::app::trigger_stop_presenting(*a.app);
  ASSERT_TRUE(r.frames([&] { return !b.app->presence.follow_presenter; }));
  client::app::crown_presenter(*a.app, "yan", "yan");
  ASSERT_TRUE(r.frames([&] { return b.app->presence.follow_presenter; }));
  ASSERT_TRUE(b.app->presence.own_zoom_span);
  EXPECT_FLOAT_EQ(*b.app->presence.own_zoom_span, 0.4f);

  // Nothing of it went to the room.
  EXPECT_FALSE(r.relay.doc("ST56")["room_metadata"].contains("viewer_zoom_span:ben"));
  // Ben's span must have stayed in his own application, so no SyncUpdate of his may appear from
  // the zoom onwards, even one the relay dropped.
  for (size_t i = before_zoom; i < r.relay.seen.size(); ++i) {
    const auto& e = r.relay.seen[i];
    EXPECT_FALSE(e["kind"] == "recv" && e["name"] == "ben" && e["type"] == "SyncUpdate") << e.dump();
  }
}

// Read-only in one room, an editor in the next: the join starts without the old room's flag, and
// the new room's relay decides.
TEST(RoomEndToEnd, JoiningAnotherRoomStartsWithThatRoomsRights) {
  RelayPeer relay;
  tokens(relay);
  Member a("ana", 91, relay), y("yan", 92, relay), b("ben", 93, relay);
  host(a, "UV01");
  ASSERT_TRUE(relay.wait_recv("InitRoom"));
  relay.cmd({{"cmd", "access"}, {"room", "UV01"}, {"invite_only", false}, {"read_only_code", true},
             {"invitees", Json::array()}, {"read_only_invitees", Json::array()}});
  y.app->document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(kPdf);
  y.app->mode.value = client::app::AppMode::LocalDocument{};
  share_room_with_code(*y.app, "UV02", "Duo", "tok-y");
  // Filtered by name because ana's InitRoom is in the events too; ben may join UV02 only once
  // yan's hello has arrived.
  ASSERT_TRUE(relay.wait([](const Json& j) { return j["kind"] == "recv" && j["name"] == "yan"; }));

  begin_room(*b.app, "UV01", "tok-b");
  ASSERT_TRUE(frames_until({&a, &b}, [&] { return b.has("a1") && b.app->read_only; }));
  begin_room(*b.app, "UV02", "tok-b");
  // Checked before any frame runs, so it is begin_room itself that cleared the flag and not an
  // answer from the new room.
  EXPECT_FALSE(b.app->read_only);
  ASSERT_TRUE(frames_until({&b, &y}, [&] {
    // Waits until the join is complete, so the stroke is drawn in the new room with its rights
    // settled.
    return b.app->room_sync.handle->is_connected() && !b.app->room_sync.joining;
  }));
  b.stroke("b-in-duo");
  EXPECT_TRUE(frames_until({&b, &y}, [&] { return y.has("b-in-duo"); }));
  EXPECT_FALSE(b.app->read_only);

  // Back in the first room its relay makes him a viewer again.
  begin_room(*b.app, "UV01", "tok-b");
  EXPECT_TRUE(frames_until({&a, &b}, [&] { return b.app->read_only; }));
}

}  // namespace
