// Draining a burst: 1,000 room messages of one kind queued between two frames, applied by one
// drain_network of a member on the frame harness whose user state is saved as the application
// saves it (a thread of its own) and holds 40 rooms, 20 collaborators and the room's 200
// comments. Each kind is run 5 times; the median is checked against 50 ms.
#include <fcntl.h>

#include "bench/rooms/rooms_rig.h"

using namespace rooms_bench;

namespace {

// Measures how long one drain takes to apply a full queue, for each kind of message. Every run
// builds a new member and a new peer, queues the whole burst through the member's relay end, and
// only then starts the clock around drain_network. A message left over makes the program exit with
// 2, since the time would not cover the whole burst. Standard output points to a log file while
// the runs last and is restored before the table is printed.
constexpr int kBurst = 1000;
constexpr int kRuns = 5;
constexpr const char* kRoom = "DRAIN001";

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A member in the room whose queue ends are the benchmark's.
struct Member {
  ShellRig rig{"ana", 4};
  shared::Sender<msg::MessagePayload> relay;
  shared::Receiver<msg::MessagePayload> sent;
  Member() {
    auto& a = rig.app();
    for (int i = 0; i < 40; ++i)
      a.history().track_item_with_name("ROOM" + std::to_string(i), client::history::ItemType::RemoteRoom, 1.0f,
                                         std::nullopt, "Room " + std::to_string(i));
    for (int i = 0; i < 20; ++i) a.history().record_user_interaction("player" + std::to_string(i), kRoom);
    std::vector<shared::model::CommentData> comments(200);
    for (size_t i = 0; i < comments.size(); ++i) {
      comments[i].id = "c" + std::to_string(i);
      comments[i].author = "ben";
      comments[i].text = "Bar " + std::to_string(i) + ": hold the fermata a little longer, then breathe.";
    }
    a.history().cache_room_comments(kRoom, std::move(comments));
    // The benchmark keeps the far ends of the member's queues: what it sends on relay is what
    // drain_network takes in, with no network between.
    wire_room(a, relay, sent);
    a.mode.value = client::app::AppMode::Room{kRoom, std::string("Trio"), true};
    for (int i = 0; i < 5; ++i) rig.frame();  // the room switch and the first layout
  }
};

// Another member's document, each update one new stroke.
struct Peer {
  ydoc::Doc doc{ydoc::DocOptions{42}};
  std::vector<uint8_t> stroke(int i) {
    shared::model::StrokeData s;
    s.id = "p" + std::to_string(i);
    s.author = "ben";
    s.thickness = 2;
    s.page_index = uint16_t(i % 4);
    s.points = {{0.1f, 0.2f}, {0.3f, 0.4f}};
    // Taken before the insert, so the update encoded against it carries just this stroke and not
    // the ones before it.
    const auto before = doc.state_vector();
    {
      // The inner block ends the transaction before the document is encoded.
      auto t = doc.transact_mut();
      t.insert(doc.get_or_insert_map("strokes_map"), s.id, shared::encode(s));
    }
    return doc.encode_state_as_update(before);
  }
  std::vector<uint8_t> comment(int i) {
    shared::model::CommentData c;
    c.id = "pc" + std::to_string(i);
    c.author = "ben";
    c.text = "breathe here";
    // As in stroke, the update holds only the new comment.
    const auto before = doc.state_vector();
    {
      auto t = doc.transact_mut();
      t.insert(doc.get_or_insert_map("comments_map"), c.id, shared::encode(c));
    }
    return doc.encode_state_as_update(before);
  }
  std::vector<uint8_t> room() {
    // Built on the first call and kept, so the 1,000 messages of a run carry the same state and
    // the document does not grow between them.
    if (whole.empty()) {
      // The single updates are dropped; only the strokes they leave in the document matter.
      for (int i = 0; i < 20; ++i) (void)stroke(i);
      {
        auto t = doc.transact_mut();
        t.insert_text(doc.get_or_insert_map("room_metadata"), "room_name", "Trio");
      }
      whole = doc.encode_state_as_update();
    }
    return whole;
  }
  std::vector<uint8_t> whole;
};

using Make = std::function<msg::MessagePayload(int i, Peer& peer)>;

// The name labels the table row. The function makes message number i and may change the peer, so
// it is called in order, from 0 up.
struct Kind {
  const char* name;
  Make make;
};

}  // namespace

int main() {
  // Every received update prints two lines: they go to a file, as when the output is logged.
  std::fflush(stdout);
  // Keeps the real standard output open, so that it can be put back after the runs.
  const int out = ::dup(1);
  const auto log = std::filesystem::temp_directory_path() / ("rooms-drain-bench-" + std::to_string(::getpid()) + ".log");
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0 || log_fd < 0 || ::dup2(log_fd, 1) < 0) return 2;
  ::close(log_fd);
  const std::vector<Kind> kinds = {
      {"RequestToPresent", [](int, Peer&) -> msg::MessagePayload { return msg::RequestToPresent{kRoom, "ben", "ben"}; }},
      {"ViewportUpdate",
       [](int i, Peer&) -> msg::MessagePayload {
         msg::ViewportUpdate v;
         v.room_code = kRoom;
         v.user = "ben";
         v.page_index = uint64_t(i % 4);
         v.viewport_page = uint64_t(i % 4);
         v.viewport_center = msg::F32Pair{0.5f, float(i % 100) / 100.0f};
         v.viewport_span = msg::F32Pair{0.8f, 0.4f};
         v.client_screen_width = 1280;
         v.client_screen_height = 800;
         return v;
       }},
      {"PresenterFlash",
       [](int i, Peer&) -> msg::MessagePayload {
         return msg::PresenterFlash{kRoom, "ben", uint64_t(i % 4), {0.5f, 0.5f}, 20.0f};
       }},
      {"Presence",
       [](int, Peer&) -> msg::MessagePayload {
         return msg::Presence{kRoom, {"ana", "ben", "cy"}};
       }},
      {"SyncUpdate (one stroke each)",
       [](int i, Peer& p) -> msg::MessagePayload { return msg::SyncUpdate{kRoom, p.stroke(i)}; }},
      {"ReadOnlyMode (true, false in turn)",
       [](int i, Peer&) -> msg::MessagePayload { return msg::ReadOnlyMode{i % 2 == 0}; }},
      {"HostGranted", [](int, Peer&) -> msg::MessagePayload { return msg::HostGranted{true}; }},
      {"SyncUpdate (one comment each)",
       [](int i, Peer& p) -> msg::MessagePayload { return msg::SyncUpdate{kRoom, p.comment(i)}; }},
      {"RoomState (a named 20-mark room)",
       [](int, Peer& p) -> msg::MessagePayload { return msg::RoomState{score_bytes(), p.room()}; }},
  };

  struct Row {
    const char* name;
    double median_ms, worst_ms;
  };
  std::vector<Row> rows;
  for (const auto& k : kinds) {
    std::vector<double> ms;
    for (int run = 0; run < kRuns; ++run) {
      // New for each run, so strokes, comments and role changes from one burst do not weigh on the
      // next.
      Member m;
      Peer peer;
      for (int i = 0; i < kBurst; ++i)
        if (!m.relay.send(k.make(i, peer))) return 2;
      // The clock starts once the whole burst is queued, which leaves out the making and encoding
      // of the messages.
      const auto t0 = Clock::now();
      client::sync::drain_network(m.rig.app());
      ms.push_back(ms_since(t0));
      // Getting a message here means the drain stopped early.
      if (m.rig.app().room_sync.incoming.try_recv()) return 2;  // all of it in one drain
    }
    rows.push_back({k.name, median(ms), *std::max_element(ms.begin(), ms.end())});
  }
  // Flushed while descriptor 1 still points to the log, so buffered lines end up there and not
  // above the table.
  std::fflush(stdout);
  if (::dup2(out, 1) < 0) return 2;
  ::close(out);
  // Both descriptors that led to the log are gone by now: log_fd was closed early and descriptor 1
  // has been put back.
  std::filesystem::remove(log);
  std::printf("| %-58s | %16s | %19s | %-6s |\n", "one drain of 1,000 messages of one kind (median of 5)", "measured",
              "target", "");
  bool ok = true;
  // The &= calls report for every row, so the table is complete even after a row misses its
  // target.
  for (const auto& r : rows) ok &= report(r.name, r.median_ms, "ms", "<=", 50);
  std::printf("worst runs:");
  // The slowest runs are printed for information; only the medians decide the exit code.
  for (const auto& r : rows) std::printf(" %s %.2f ms;", r.name, r.worst_ms);
  std::printf("\n");
  return ok ? 0 : 1;
}
