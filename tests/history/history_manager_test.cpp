/*
 * Drives HistoryManager through a storage held in memory and a clock the test moves, so file
 * contents, write counts and times are exact. The tests start from a state file or from none, call
 * operations, and compare m.config with what the storage holds. They cover loading and its
 * one-time repair, which calls save, the limits and order of recent items, collaborators, cached
 * comments, and how the style setters clean their input. Times are stored in whole seconds, so
 * visits without a tick between them tie.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "client/history/history_manager.h"
#include "test_support.h"

namespace {
using namespace client::history;
using history_test::MemoryStorage;

constexpr const char* kPath = "/state/history.json";
// The fake clock takes milliseconds, hence the factor of 1000 in Fixture.
constexpr uint64_t kStart = 1'700'000'000;  // seconds

// Storage and clock are shared with each manager opened from the fixture, so opening a second one
// acts like a restart on the same file.
struct Fixture {
  std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();
  std::shared_ptr<shared::sys::FakeClock> clock = std::make_shared<shared::sys::FakeClock>();
  Fixture() { clock->set_wall_millis(kStart * 1000); }
  HistoryManager open() { return HistoryManager::at(kPath, {storage, clock}); }
  // Puts the state straight into the file map, then sets the write counter to zero so that a test
  // counts only its own operations.
  HistoryManager open_with(const HistoryConfig& c) {
    storage->files[kPath] = write_history_config(c);
    HistoryManager m = open();
    storage->writes = 0;
    return m;
  }
  // Moves the clock on by whole seconds, the smallest step the stored times can tell apart.
  void tick(int seconds = 1) { clock->advance(std::chrono::seconds(seconds)); }
  // Throws if the file is missing or unreadable, which fails the test that asked.
  HistoryConfig on_disk() const { return read_history_config(storage->files.at(kPath)).value(); }
};

// Items built here have no owner, name, zoom or tags, so a test sets just what it is about.
HistoryItem item(std::string id, ItemType type, uint64_t t, bool hosted = false) {
  HistoryItem i;
  i.id = std::move(id);
  i.item_type = type;
  i.last_accessed = t;
  i.hosted = hosted;
  return i;
}

std::vector<std::string> ids(const std::vector<HistoryItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.id);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Load

TEST(HistoryLoad, MissingFileGivesDefaultsAndWritesNothing) {
  Fixture f;
  HistoryManager m = f.open();
  EXPECT_EQ(m.config, HistoryConfig{});
  EXPECT_EQ(f.storage->writes, 0);
  EXPECT_EQ(m.path(), kPath);
}

// Runs twice: once the bytes arrive but do not parse, once the storage refuses to hand them over.
// Both must end the same way, because in either case the old file may still be of use to the user.
TEST(HistoryLoad, UnreadableFileStaysUntilTheFirstSaveThenIsSetAside) {
  for (bool read_fails : {false, true}) {
    Fixture f;
    f.storage->files[kPath] = "{broken";
    if (read_fails) f.storage->unreadable.push_back(kPath);
    HistoryManager m = f.open();
    EXPECT_EQ(m.config, HistoryConfig{});
    EXPECT_EQ(f.storage->writes, 0);
    // Loading alone leaves the file in place; only a save would overwrite it.
    EXPECT_EQ(f.storage->files.at(kPath), "{broken");

    m.update_pen_style({1, 2, 3, 4}, 5.0f);
    const std::string aside = std::string(kPath) + ".unreadable-" + std::to_string(kStart);
    // The old content has to be moved before the new text is written, or it would be lost.
    ASSERT_EQ(f.storage->set_aside_to, std::vector<std::string>{aside});
    EXPECT_EQ(f.storage->files.at(aside), "{broken");
    EXPECT_EQ(f.on_disk().last_pen_thickness, 5.0f);
    m.save();
    // The second save adds a write but no second copy: two writes, one file set aside.
    EXPECT_EQ(f.storage->set_aside_to.size(), 1u);
    EXPECT_EQ(f.storage->writes, 2);
  }
}

TEST(HistoryLoad, RefusedFilesLoadAsDefaultsWithoutWriting) {
  // A repeated key, a byte-order mark, a fraction in an integer, an item without tags, and a
  // second value after the object.
  const std::vector<std::string> texts = {
      R"({"username": "a", "items": [], "show_tip_bar": false, "show_tip_bar": false})",
      "\xEF\xBB\xBF{\"username\": \"a\", \"items\": []}",
      R"({"username": "a", "items": [], "last_voice": 2.0})",
      R"({"username": "a", "items": [{"id": "x", "item_type": "LocalPdf", "last_accessed": 1}]})",
      R"({"username": "a", "items": []} [])",
  };
  for (const auto& text : texts) {
    Fixture f;
    f.storage->files[kPath] = text;
    HistoryManager m = f.open();
    EXPECT_EQ(m.config, HistoryConfig{}) << text;
    EXPECT_EQ(f.storage->writes, 0) << text;
    // The text is still there byte for byte, ready to be set aside by a first save.
    EXPECT_EQ(f.storage->files.at(kPath), text);
  }
}

TEST(HistoryLoad, HostedRepairRunsOnceAndSavesAtOnce) {
  Fixture f;
  // A file from before the flag: no "hosted_migrated" key.
  f.storage->files[kPath] = R"({"username": "Ann", "items": [
      {"id": "mine", "item_type": "RemoteRoom", "last_accessed": 3, "tags": [], "owner": "Ann"},
      {"id": "case", "item_type": "RemoteRoom", "last_accessed": 2, "tags": [], "owner": "ann"},
      {"id": "doc", "item_type": "LocalPdf", "last_accessed": 1, "tags": [], "owner": "Ann"},
      {"id": "none", "item_type": "RemoteRoom", "last_accessed": 0, "tags": []}], "old_key": 1})";
  HistoryManager m = f.open();
  // The load itself saves, before any operation is called, so that the repair is not repeated at
  // the next start.
  EXPECT_EQ(f.storage->writes, 1);
  std::vector<bool> hosted;
  for (const auto& i : m.config.items) hosted.push_back(i.hosted);
  // A room counts as hosted only if its owner equals the username exactly. "mine" matches, "case"
  // differs in case, "doc" is not a room and "none" has no owner.
  EXPECT_EQ(hosted, (std::vector<bool>{true, false, false, false}));
  EXPECT_TRUE(m.config.hosted_migrated);
  EXPECT_EQ(f.on_disk(), m.config);
  // Unknown keys are read without complaint but not kept, so the first rewrite drops them.
  EXPECT_EQ(f.storage->files.at(kPath).find("old_key"), std::string::npos);

  // The saved file now carries the flag, so this load writes nothing and the count stays at 1.
  HistoryManager again = f.open();
  EXPECT_EQ(f.storage->writes, 1);
}

TEST(HistoryLoad, RepairSavesEvenWithoutRooms) {
  Fixture f;
  f.storage->files[kPath] = R"({"username": "", "items": []})";
  HistoryManager m = f.open();
  // There was no room to repair, but the flag itself has to be stored, or each start would try
  // again.
  EXPECT_EQ(f.storage->writes, 1);
  // An empty username and list plus the flag set to true is exactly a fresh record.
  EXPECT_EQ(f.storage->files.at(kPath), write_history_config(HistoryConfig{}));
}

// ---------------------------------------------------------------------------------------------
// Which operations write

TEST(HistoryWrites, EachOperationWritesExactlyWhenItShould) {
  // The count is exact: a missing save loses a change, while a second one would be waste.
  struct Case {
    const char* name;
    std::function<void(HistoryManager&)> op;
    int writes;
  };
  // Whether a call that changes nothing still writes differs between operations, and the table
  // fixes it. Removing a missing item or archiving with the same value saves, while archiving or
  // marking something that is not a listed room does not. The document a.pdf serves as the missing
  // room and R1 as the missing document. Meeting oneself is found after trimming and without
  // regard to ASCII case, so "  ANN \t" is the user ann.
  const std::vector<Case> cases = {
      {"track", [](auto& m) { m.track_item("b.pdf", ItemType::LocalPdf, 1.5f); }, 1},
      {"remove present", [](auto& m) { m.remove_item("a.pdf", ItemType::LocalPdf); }, 1},
      {"remove missing", [](auto& m) { m.remove_item("zz", ItemType::LocalPdf); }, 1},
      {"archive present", [](auto& m) { m.set_archived("R1", true); }, 1},
      {"archive unchanged", [](auto& m) { m.set_archived("R1", false); }, 1},
      {"archive missing", [](auto& m) { m.set_archived("a.pdf", true); }, 0},
      {"mark hosted", [](auto& m) { m.mark_hosted("R1"); }, 1},
      {"mark hosted again", [](auto& m) { m.mark_hosted("H1"); }, 0},
      {"mark hosted missing", [](auto& m) { m.mark_hosted("a.pdf"); }, 0},
      {"blank origin present", [](auto& m) { m.mark_blank_origin("a.pdf", {1, 2, 3}); }, 1},
      {"blank origin of a room", [](auto& m) { m.mark_blank_origin("R1", {1, 2, 3}); }, 0},
      {"adopt", [](auto& m) { m.adopt_rooms_for("x@y"); }, 1},
      {"forget", [](auto& m) { m.forget_account_rooms(); }, 1},
      {"materialise", [](auto& m) { m.materialise_remote_rooms({}); }, 1},
      {"meet someone", [](auto& m) { m.record_user_interaction("Bo", "R1"); }, 1},
      {"meet myself", [](auto& m) { m.record_user_interaction("  ANN \t", "R1"); }, 0},
      {"meet nobody", [](auto& m) { m.record_user_interaction(" \n ", "R1"); }, 0},
      {"cache comments", [](auto& m) { m.cache_room_comments(" R1 ", {}); }, 1},
      {"cache without code", [](auto& m) { m.cache_room_comments("  ", {}); }, 0},
      {"vemu", [](auto& m) { m.update_vemu_style({}, 20); }, 1},
      {"lh", [](auto& m) { m.update_lh_style({}, 20); }, 1},
      {"string", [](auto& m) { m.update_string_style({}, 20); }, 1},
      {"pen", [](auto& m) { m.update_pen_style({}, 2); }, 1},
      {"highlighter", [](auto& m) { m.update_highlighter_style({}, 15); }, 1},
      {"text", [](auto& m) { m.update_text_style({}, 16); }, 1},
      {"barre", [](auto& m) { m.update_barre_style({}, 2, "", "C"); }, 1},
      {"ligado", [](auto& m) { m.update_ligado_style({}, 2, 14, ""); }, 1},
      {"metric ruler", [](auto& m) { m.update_metric_ruler_style({}, {}, 12); }, 1},
      {"violin guide", [](auto& m) { m.update_violin_guide_style({}, {}, 1.5f); }, 1},
      {"piano guide", [](auto& m) { m.update_piano_guide_style({}, {}, 1.5f); }, 1},
      {"fingerboard", [](auto& m) { m.update_violin_fingerboard_style({}, 1, {}); }, 1},
      {"keyboard", [](auto& m) { m.update_piano_keyboard_style({}, 2, {}, {}, 1, {}); }, 1},
      {"harmonic", [](auto& m) { m.update_violin_harmonic_style({}, {}); }, 1},
      {"voice", [](auto& m) { m.update_voice_style(1, {}, 9); }, 1},
      {"fretboard", [](auto& m) { m.update_fretboard_style({}, 48, 4, {}); }, 1},
      {"magic pen", [](auto& m) { m.update_magic_pen_tools({}); }, 1},
      {"blank page colour", [](auto& m) { m.update_blank_page_color({1, 2, 3}); }, 1},
      {"save", [](auto& m) { m.save(); }, 1},
  };
  HistoryConfig start;
  // The username has to be set, or the row about meeting oneself would have nothing to match.
  start.username = "ann";
  // One document, one joined room and one hosted room, so that each row finds both a match and a
  // miss.
  start.items = {item("a.pdf", ItemType::LocalPdf, 9), item("R1", ItemType::RemoteRoom, 8),
                 item("H1", ItemType::RemoteRoom, 7, true)};
  for (const auto& c : cases) {
    // A new storage and manager per row, so that no row sees the changes or the write count of
    // another.
    Fixture f;
    HistoryManager m = f.open_with(start);
    c.op(m);
    EXPECT_EQ(f.storage->writes, c.writes) << c.name;
    // After a write the file must hold the complete state, not only the part that the operation
    // touched.
    if (c.writes) {
      EXPECT_EQ(f.on_disk(), m.config) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Recent items

TEST(RecentItems, EleventhDocumentDropsTheOldestAndLeavesRooms) {
  Fixture f;
  HistoryManager m = f.open();
  // Tracked first and so the oldest entry. If documents and rooms shared one limit, it would be
  // the one to go.
  m.track_item("room", ItemType::RemoteRoom, std::nullopt);
  for (int i = 0; i < 11; ++i) {
    // Distinct seconds make doc0 clearly the oldest document.
    f.tick();
    m.track_item("doc" + std::to_string(i), ItemType::LocalPdf, std::nullopt);
  }
  // Ten documents and the room: 12 visits minus doc0.
  ASSERT_EQ(m.config.items.size(), 11u);
  EXPECT_EQ(m.config.items.front().id, "doc10");
  EXPECT_EQ(m.config.items.back().id, "room");
  for (const auto& i : m.config.items) EXPECT_NE(i.id, "doc0");
}

TEST(RecentItems, ClockBefore1970CountsAsZero) {
  Fixture f;
  // Five seconds before 1970, wrapped into the unsigned type. Read as unsigned it would be a time
  // far in the future and would pin the entry to the front, so it has to be treated as negative
  // and cut to 0.
  f.clock->set_wall_millis(static_cast<uint64_t>(int64_t{-5000}));
  HistoryManager m = f.open();
  m.track_item("a.pdf", ItemType::LocalPdf, std::nullopt);
  m.record_user_interaction("bo", "");
  EXPECT_EQ(m.config.items.at(0).last_accessed, 0u);
  EXPECT_EQ(m.config.connected_users.at(0).last_connected, 0u);
}

TEST(RecentItems, HostedRoomsAreKeptAndNotCounted) {
  Fixture f;
  HistoryConfig c;
  // Twelve hosted rooms, already above the limit of ten; their times run from 100 down to 89.
  for (int i = 0; i < 12; ++i) c.items.push_back(item("h" + std::to_string(i), ItemType::RemoteRoom, 100 - i, true));
  // Eleven joined rooms from 50 down to 40, so r10 is the oldest of them.
  for (int i = 0; i < 11; ++i) c.items.push_back(item("r" + std::to_string(i), ItemType::RemoteRoom, 50 - i));
  for (int i = 0; i < 10; ++i) c.items.push_back(item("d" + std::to_string(i), ItemType::LocalPdf, 40 - i));
  HistoryManager m = f.open_with(c);
  m.track_item("d0", ItemType::LocalPdf, std::nullopt);  // re-visit: no document dropped
  // The 12 hosted rooms stay, the joined rooms are cut from 11 to 10, and the 10 documents remain
  // as d0 was already among them.
  EXPECT_EQ(m.config.items.size(), 12u + 10u + 10u);
  for (const auto& i : m.config.items) EXPECT_NE(i.id, "r10");
  // The visit took the clock's time, far later than the small numbers of the other items.
  EXPECT_EQ(m.config.items.front().id, "d0");
}

TEST(RecentItems, TiesKeepTheirOrder) {
  Fixture f;
  HistoryManager m = f.open();
  m.track_item("first", ItemType::LocalPdf, std::nullopt);
  m.track_item("second", ItemType::LocalPdf, std::nullopt);  // same second: stays behind
  // Same id but another type: this is a separate entry and does not refresh the document.
  m.track_item("first", ItemType::RemoteRoom, std::nullopt);
  // With equal times the earlier entry stays in front, so a stable order matters; an unstable sort
  // could shuffle the list between saves.
  EXPECT_EQ(ids(m.config.items), (std::vector<std::string>{"first", "second", "first"}));
  f.tick();
  m.track_item("second", ItemType::LocalPdf, std::nullopt);
  // Only the revisited entry moves; the two that still tie keep their order.
  EXPECT_EQ(ids(m.config.items), (std::vector<std::string>{"second", "first", "first"}));
}

TEST(RecentItems, RevisitClearsArchiveAndKeepsWhatIsNotGiven) {
  Fixture f;
  HistoryConfig c;
  // The room starts with every optional part filled, so that anything a revisit wipes will show.
  HistoryItem room = item("R", ItemType::RemoteRoom, 1, true);
  room.owner = "ann";
  room.name = "Duets";
  room.archived = true;
  room.zoom_factor = 2.0f;
  room.members = {"bo"};
  room.tags = {"t"};
  c.items = {item("x.pdf", ItemType::LocalPdf, 5), room};
  HistoryManager m = f.open_with(c);

  // No zoom, owner or name is given; what is absent must not clear the stored value.
  m.track_item("R", ItemType::RemoteRoom, std::nullopt);
  const HistoryItem& r = m.config.items.front();
  EXPECT_EQ(r.id, "R");
  EXPECT_EQ(r.last_accessed, kStart);
  // Opening an archived room brings it back to the active list.
  EXPECT_FALSE(r.archived);
  EXPECT_EQ(r.owner, "ann");
  EXPECT_EQ(r.name, "Duets");
  EXPECT_EQ(r.zoom_factor, 2.0f);
  // The hosted flag, members and tags are not part of the call at all and have to survive it.
  EXPECT_TRUE(r.hosted);
  EXPECT_EQ(r.members, std::vector<std::string>{"bo"});
  EXPECT_EQ(r.tags, std::vector<std::string>{"t"});

  // Values that are given replace the stored ones, the owner included.
  m.track_item_with_name("R", ItemType::RemoteRoom, 0.5f, "bo", "Trios");
  EXPECT_EQ(m.config.items.front().owner, "bo");
  EXPECT_EQ(m.config.items.front().name, "Trios");
  EXPECT_EQ(m.config.items.front().zoom_factor, 0.5f);
}

TEST(RecentItems, RemoveArchiveHostAndBlankColour) {
  Fixture f;
  HistoryConfig c;
  // The same id appears twice as a room and once as a document, which shows whether an operation
  // acts on the first match, on each match, or on the wrong type.
  c.items = {item("same", ItemType::RemoteRoom, 9), item("same", ItemType::LocalPdf, 8),
             item("same", ItemType::RemoteRoom, 7), item("other", ItemType::LocalPdf, 6)};
  HistoryManager m = f.open_with(c);

  // Marks both rooms with this id and leaves the document alone.
  m.mark_hosted("same");
  EXPECT_TRUE(m.config.items[0].hosted && m.config.items[2].hosted);
  EXPECT_FALSE(m.config.items[1].hosted);

  // Unlike mark_hosted, this changes only the first matching room.
  m.set_archived("same", true);
  EXPECT_TRUE(m.config.items[0].archived);
  EXPECT_FALSE(m.config.items[1].archived || m.config.items[2].archived);

  // A paper colour belongs to documents, so the rooms before and after it are passed over.
  m.mark_blank_origin("same", {10, 20, 30});
  EXPECT_EQ(m.config.items[1].blank_color, (PaperColor{10, 20, 30}));
  EXPECT_EQ(m.blank_origin_color("same"), (PaperColor{10, 20, 30}));
  // A document without a colour and an unknown id give the same answer: no colour.
  EXPECT_EQ(m.blank_origin_color("other"), std::nullopt);
  EXPECT_EQ(m.blank_origin_color("nowhere"), std::nullopt);

  // Removes each entry that matches both id and type, so the two rooms go and the document stays.
  m.remove_item("same", ItemType::RemoteRoom);
  EXPECT_EQ(ids(m.config.items), (std::vector<std::string>{"same", "other"}));
}

TEST(RecentItems, ServiceListReplacesRoomsAndKeepsZoom) {
  Fixture f;
  HistoryConfig c;
  // K is known before the list arrives and has a zoom, which the service list does not carry.
  HistoryItem known = item("K", ItemType::RemoteRoom, 1);
  known.zoom_factor = 1.25f;
  c.items = {item("doc", ItemType::LocalPdf, 1'000'000), known, item("gone", ItemType::RemoteRoom, 2)};
  HistoryManager m = f.open_with(c);

  std::vector<RemoteRecentRoom> rooms;
  for (int i = 0; i < 30; ++i) {
    RemoteRecentRoom r;
    // The eighth room of the list is K, the only one that also exists locally.
    r.room_code = i == 7 ? "K" : "S" + std::to_string(i);
    // From 30000 ms down to 1000 ms, which becomes 30 down to 1 seconds; S0 is the newest room.
    r.last_joined_ms = (30 - i) * 1000;
    rooms.push_back(r);
  }
  m.materialise_remote_rooms(rooms);
  // All 30 rooms plus the document: the limit of ten is not applied to a list from the service.
  ASSERT_EQ(m.config.items.size(), 31u);
  // Its time of 1,000,000 s is later than S0's 30 s, so documents and rooms are sorted together.
  EXPECT_EQ(m.config.items[0].id, "doc");
  EXPECT_EQ(m.config.items[1].id, "S0");
  for (const auto& i : m.config.items) {
    // A room missing from the new list is dropped even though it was stored locally.
    EXPECT_NE(i.id, "gone");
    EXPECT_EQ(i.zoom_factor, i.id == "K" ? std::optional<float>(1.25f) : std::nullopt) << i.id;
  }
  // The next visit applies the limits again: ten joined rooms and one document remain.
  m.track_item("doc", ItemType::LocalPdf, std::nullopt);
  EXPECT_EQ(m.config.items.size(), 11u);
}

TEST(RecentItems, AdoptRoomsForAccount) {
  struct Case {
    std::optional<std::string> stored;
    std::string account;
    bool kept;
  };
  // With no stored account the rooms are taken over. A stored one is compared without ASCII case,
  // so the last pair, which differs only in an accented letter's case, counts as two accounts.
  const std::vector<Case> cases = {
      {std::nullopt, "Ann@X.org", true},
      {"ann@x.org", "ANN@x.ORG", true},
      {"ann@x.org", "bo@x.org", false},
      {"\xC3\xA9@x", "\xC3\x89@x", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    HistoryConfig start;
    start.rooms_account = c.stored;
    start.items = {item("R", ItemType::RemoteRoom, 2), item("d", ItemType::LocalPdf, 1)};
    HistoryManager m = f.open_with(start);
    EXPECT_EQ(m.adopt_rooms_for(c.account), c.kept) << c.account;
    // The account is stored as given, also when it matched in another spelling.
    EXPECT_EQ(m.config.rooms_account, c.account);
    // For another account the rooms go, but the document is local and stays.
    EXPECT_EQ(m.config.items.size(), c.kept ? 2u : 1u) << c.account;
    EXPECT_EQ(m.remote_rooms().size(), c.kept ? 1u : 0u);
  }
}

TEST(RecentItems, ForgetAccountRooms) {
  Fixture f;
  HistoryConfig start;
  start.username = "ann";
  start.rooms_account = "ann@x";
  // The room is hosted, which protects it from the limit but not from being forgotten.
  start.items = {item("R", ItemType::RemoteRoom, 2, true), item("d", ItemType::LocalPdf, 1)};
  start.connected_users = {{"bo", 1, {}}};
  HistoryManager m = f.open_with(start);
  m.forget_account_rooms();
  EXPECT_EQ(ids(m.config.items), std::vector<std::string>{"d"});
  EXPECT_EQ(m.config.rooms_account, std::nullopt);
  // The name goes with the account, while the collaborators below are kept.
  EXPECT_EQ(m.config.username, "");
  EXPECT_EQ(m.config.connected_users.size(), 1u);
}

TEST(RemoteRecentRoomConversion, EdgeCases) {
  RemoteRecentRoom r;
  r.room_code = "C";
  r.members = {"a", "b"};
  r.hosted = true;
  struct TimeCase {
    int64_t ms;
    uint64_t secs;
  };
  // Milliseconds are cut, not rounded, so 1999 gives 1; times before 1970 become 0 because the
  // stored time is unsigned.
  for (auto [ms, secs] : std::vector<TimeCase>{{-5, 0}, {0, 0}, {999, 0}, {1999, 1}, {1'700'000'000'123, 1'700'000'000}}) {
    r.last_joined_ms = ms;
    EXPECT_EQ(RemoteRecentRoom::to_item(r).last_accessed, secs) << ms;
  }
  // A name of blanks counts as no name, and an empty joined_as as no owner.
  r.room_name = "   ";
  r.joined_as = "";
  HistoryItem i = RemoteRecentRoom::to_item(r);
  EXPECT_EQ(i.name, std::nullopt);
  EXPECT_EQ(i.owner, std::nullopt);
  EXPECT_EQ(i.item_type, ItemType::RemoteRoom);
  EXPECT_EQ(i.members, r.members);
  EXPECT_TRUE(i.hosted);
  r.room_name = " Duo ";
  r.joined_as = "ann";
  i = RemoteRecentRoom::to_item(r);
  // Trimming only decides whether the name is empty; a real one keeps its blanks.
  EXPECT_EQ(i.name, " Duo ");
  EXPECT_EQ(i.owner, "ann");

  // Times 1000 this is 10^20, above the signed 64-bit limit of about 9.2 * 10^18. The result has
  // to stop at the maximum, as signed overflow is undefined.
  i.last_accessed = 100'000'000'000'000'000ULL;
  i.archived = true;
  RemoteRecentRoom back = RemoteRecentRoom::from_item(i);
  EXPECT_EQ(back.last_joined_ms, std::numeric_limits<int64_t>::max());
  // The way back does not carry the members, although the item has two.
  EXPECT_TRUE(back.members.empty());
  EXPECT_EQ(back.joined_as, "ann");
  EXPECT_EQ(back.room_name, " Duo ");
  EXPECT_TRUE(back.archived && back.hosted);
  // The cast gives -1 s, and times 1000 that is -1000 ms, with no overflow.
  i.last_accessed = std::numeric_limits<uint64_t>::max();  // -1 as a signed number
  EXPECT_EQ(RemoteRecentRoom::from_item(i).last_joined_ms, -1000);
  // Here the product would fall below the range, so it stops at the minimum.
  i.last_accessed = 1ULL << 63;  // the smallest signed number
  EXPECT_EQ(RemoteRecentRoom::from_item(i).last_joined_ms, std::numeric_limits<int64_t>::min());
  i.owner.reset();
  i.last_accessed = 3;
  // The service type has no absent value for this field, so a missing owner becomes an empty
  // string.
  EXPECT_EQ(RemoteRecentRoom::from_item(i).joined_as, "");
  EXPECT_EQ(RemoteRecentRoom::from_item(i).last_joined_ms, 3000);
}

// ---------------------------------------------------------------------------------------------
// Collaborators and the comment cache

TEST(Collaborators, RecordTrimmedNewestFirst) {
  Fixture f;
  HistoryConfig start;
  start.username = "Ann";
  HistoryManager m = f.open_with(start);
  m.record_user_interaction("  Bo  ", "R1");
  f.tick();
  m.record_user_interaction("Cy", "");
  ASSERT_EQ(m.config.connected_users.size(), 2u);
  // Cy was met one second later and comes first. The empty room code adds no shared room.
  EXPECT_EQ(m.config.connected_users[0], (ConnectedUserRecord{"Cy", kStart + 1, {}}));
  // The name was stored without the blanks around it.
  EXPECT_EQ(m.config.connected_users[1], (ConnectedUserRecord{"Bo", kStart, {"R1"}}));

  f.tick();
  m.record_user_interaction("BO", "r1");      // same person, same room in other case
  m.record_user_interaction("bo", " R2 ");    // another room, stored untrimmed
  m.record_user_interaction("bO", "");
  // Three meetings update one record: the first spelling "Bo" stays, "r1" counts as the known R1,
  // and the empty code adds nothing.
  EXPECT_EQ(m.config.connected_users[0], (ConnectedUserRecord{"Bo", kStart + 2, {"R1", " R2 "}}));

  m.record_user_interaction("\xC3\xA9va", "");  // "éva" and "Éva" differ outside ASCII
  m.record_user_interaction("\xC3\x89va", "");
  // Bo, Cy and the two accented names; case folding covers ASCII only.
  EXPECT_EQ(m.config.connected_users.size(), 4u);

  // Asking for more than there are returns what exists.
  EXPECT_EQ(m.get_recent_connected_users(6).size(), 4u);
  auto two = m.get_recent_connected_users(2);
  ASSERT_EQ(two.size(), 2u);
  // Bo shares his second with the accented names but was in front first, so the tie keeps him
  // there.
  EXPECT_EQ(two[0].username, "Bo");
  EXPECT_EQ(m.get_recent_connected_users(0).size(), 0u);
}

TEST(Collaborators, TwentyAtMostDroppingTheOldestAndKeepingTies) {
  Fixture f;
  HistoryManager m = f.open();
  for (int i = 0; i < 20; ++i) {
    // The clock moves on even numbers, so p0 and p1 share a second, p2 and p3 the next, up to p18
    // and p19.
    if (i % 2 == 0) f.tick();  // pairs met in the same second
    m.record_user_interaction("p" + std::to_string(i), "");
  }
  ASSERT_EQ(m.config.connected_users.size(), 20u);
  // Same second: the one recorded first stays in front.
  EXPECT_EQ(m.config.connected_users[0].username, "p18");
  EXPECT_EQ(m.config.connected_users[1].username, "p19");
  f.tick();
  m.record_user_interaction("new", "");
  ASSERT_EQ(m.config.connected_users.size(), 20u);
  // The new person is placed by time before the list is cut; cutting first would leave 21 entries
  // or drop the newcomer.
  EXPECT_EQ(m.config.connected_users[0].username, "new");
  // p0 and p1 were met longest ago, in the same second: the later-recorded p1 goes.
  EXPECT_EQ(m.config.connected_users[18].username, "p3");
  // The order is new, p18, p19, p16, p17 and so on to p2, p3, p0. The cut takes the end of the
  // list, which was p1.
  EXPECT_EQ(m.config.connected_users[19].username, "p0");
  f.tick();
  m.record_user_interaction("newer", "");
  // The next newcomer pushes out p0, leaving p3 last.
  EXPECT_EQ(m.config.connected_users.back().username, "p3");
}

TEST(CommentCache, StoresUnderTheTrimmedCodeAndReplaces) {
  Fixture f;
  HistoryManager m = f.open();
  shared::model::CommentData c;
  c.id = "c1";
  c.timestamp = 5;
  m.cache_room_comments("  ABC \n", {c, c});
  // The same room after trimming: the new list of one replaces the old list of two and is not
  // added to it.
  m.cache_room_comments("ABC", {c});
  ASSERT_EQ(m.config.room_comments_cache.size(), 1u);
  EXPECT_EQ(m.config.room_comments_cache.at("ABC").size(), 1u);
  EXPECT_EQ(f.on_disk().room_comments_cache, m.config.room_comments_cache);
}

// ---------------------------------------------------------------------------------------------
// Style setters

TEST(StyleSetters, Normalisation) {
  // One manager is used throughout, so each expectation follows directly after the call that set
  // it.
  Fixture f;
  HistoryManager m = f.open();
  const Color c{1, 2, 3, 4};

  struct TextCase {
    std::string in, out;
  };
  // Blanks are trimmed and the letter is raised to upper case; only H, P and S are kept, anything
  // else becomes empty. The last input is U+017F, the long s, whose Unicode upper case is a plain
  // S, so it is accepted.
  for (const auto& [in, out] : std::vector<TextCase>{{" h ", "H"}, {"p", "P"}, {"\tS\n", "S"}, {"", ""}, {"  ", ""},
                                                      {"hp", ""}, {"x", ""}, {"\xC3\xA9", ""}, {"\xC5\xBF", "S"}}) {
    m.update_ligado_style(c, 3, 15, in);
    EXPECT_EQ(m.config.last_ligado_articulation, out) << in;
  }
  // The other arguments pass through as given, whatever happened to the articulation.
  EXPECT_EQ(m.config.last_ligado_color, c);
  EXPECT_EQ(m.config.last_ligado_thickness, 3.0f);
  EXPECT_EQ(m.config.last_ligado_text_size, 15.0f);

  // Here the fallback is "C", not an empty string, so a barre has a prefix in every case. "BB"
  // shows that the whole text has to match.
  for (const auto& [in, out] : std::vector<TextCase>{{" b ", "B"}, {"c", "C"}, {"x", "C"}, {"", "C"}, {"BB", "C"}}) {
    m.update_barre_style(c, 4, "", in);
    EXPECT_EQ(m.config.last_barre_prefix, out) << in;
  }
  // Only the single characters for one half, one third and two thirds are known. The spelled-out
  // "1/2" and the quarter sign are cleared.
  for (const auto& [in, out] :
       std::vector<TextCase>{{" \u00BD ", "\u00BD"}, {"\u2153", "\u2153"}, {"\u2154", "\u2154"}, {"1/2", ""}, {"\u00BC", ""}}) {
    m.update_barre_style(c, 4, in, "C");
    EXPECT_EQ(m.config.last_barre_fraction, out) << in;
  }

  struct SizeCase {
    float in, out;
  };
  // The size is limited to 24 to 160, and the edge value 24 itself is allowed.
  for (auto [in, out] : std::vector<SizeCase>{{10, 24}, {200, 160}, {48, 48}, {24, 24}}) {
    m.update_fretboard_style(c, in, 9, {"E", "A"});
    EXPECT_EQ(m.config.last_fretboard_size, out) << in;
  }
  // Frets are limited to 4 or 5: the 9 from the loop became 5, and the 3 below becomes 4.
  EXPECT_EQ(m.config.last_fretboard_frets, 5);
  m.update_fretboard_style(c, 48, 3, {});
  EXPECT_EQ(m.config.last_fretboard_frets, 4);
  // An empty tuning is stored as it is and not filled with a default.
  EXPECT_TRUE(m.config.last_fretboard_tuning.empty());

  // A voice outside 1 to 3 goes back to 1 instead of to the nearest limit, so 4 gives 1 and not 3.
  for (auto [in, out] : std::vector<std::pair<uint8_t, uint8_t>>{{0, 1}, {4, 1}, {2, 2}, {3, 3}, {255, 1}}) {
    m.update_voice_style(in, c, 7);
    EXPECT_EQ(m.config.last_voice, out) << int(in);
  }

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Seven octaves are cut to 3 and a scale of 9 to 1.5.
  m.update_piano_keyboard_style(piano::KeyboardPreset::Octave, 7, piano::KeyLabels::Pitches, piano::KeyboardHand::Left,
                                9.0f, c);
  EXPECT_EQ(m.config.last_piano_keyboard_octaves, 3);
  EXPECT_EQ(m.config.last_piano_keyboard_scale, 1.5f);
  EXPECT_EQ(m.config.last_piano_keyboard_preset, piano::KeyboardPreset::Octave);
  // One octave is raised to 2. NaN passes through plain comparisons unchanged, so it needs its own
  // fallback, which is 1.0.
  m.update_piano_keyboard_style({}, 1, {}, {}, nan, c);
  EXPECT_EQ(m.config.last_piano_keyboard_octaves, 2);
  EXPECT_EQ(m.config.last_piano_keyboard_scale, 1.0f);

  // A scale of 0.1 is raised to the lower limit of 0.5.
  m.update_violin_fingerboard_style(violin::FingerboardPreset::Fifth, 0.1f, c);
  EXPECT_EQ(m.config.last_violin_fingerboard_scale, 0.5f);
  EXPECT_EQ(m.config.last_violin_fingerboard_preset, violin::FingerboardPreset::Fifth);

  piano::PianoGuideStyle pg{true, true, piano::SubstitutionMark::CrossOver4, piano::HandMark::ChordSplit};
  // The style itself is stored unchanged; only the width is treated, with NaN giving the default
  // of 1.5.
  m.update_piano_guide_style(pg, c, nan);
  EXPECT_EQ(m.config.last_piano_guide_style, pg);
  EXPECT_EQ(m.config.last_piano_guide_width, 1.5f);
  m.update_piano_guide_style(pg, c, 9);
  // A finite width that is too large goes to the limit of 6, not to the default.
  EXPECT_EQ(m.config.last_piano_guide_width, 6.0f);

  violin::ViolinGuideStyle vg;
  // The fingers are checked one by one: 7 is not valid and is cleared, while 0 is valid and must
  // not be taken for "unset".
  vg.start_finger = 7;
  vg.end_finger = 0;
  vg.subdivisions = 12;
  m.update_violin_guide_style(vg, c, 0.1f);
  EXPECT_EQ(m.config.last_violin_guide_style.start_finger, std::nullopt);
  EXPECT_EQ(m.config.last_violin_guide_style.end_finger, 0);
  // Numbers outside the range are moved to its edge here, so 12 becomes 8.
  EXPECT_EQ(m.config.last_violin_guide_style.subdivisions, 8);
  EXPECT_EQ(m.config.last_violin_guide_width, 0.5f);

  violin::HarmonicStyle hs;
  // 20 is raised to 55, the lowest pitch kept, and the chosen string is not changed to fit.
  hs.stopped_pitch = 20;
  hs.string = violin::ViolinString::E;
  m.update_violin_harmonic_style(hs, c);
  EXPECT_EQ(m.config.last_violin_harmonic_style.stopped_pitch, 55);
  EXPECT_EQ(m.config.last_violin_harmonic_style.string, violin::ViolinString::E);

  metric_ruler::MetricRulerConfig rc;
  // Zero beats become 1, so code that divides by the number of beats does not meet a zero from
  // here.
  rc.num_beats = 0;
  // The two parts of the ratio are limited separately: 13 becomes 12 and the 3 stays.
  rc.polyrhythm = metric_ruler::PolyrhythmRatio{13, 3};
  rc.modulation_badge = "\u2669 = \u266A.";
  m.update_metric_ruler_style(rc, c, 40);
  EXPECT_EQ(m.config.last_metric_ruler_config.num_beats, 1);
  EXPECT_EQ(m.config.last_metric_ruler_config.polyrhythm, (metric_ruler::PolyrhythmRatio{12, 3}));
  EXPECT_EQ(m.config.last_metric_ruler_config.modulation_badge, "\u2669 = \u266A.");
  EXPECT_EQ(m.config.last_metric_ruler_size, 36.0f);
  // The same badge without the blanks is not recognised, as the text has to match exactly, so the
  // badge is removed.
  rc.modulation_badge = "\u2669=\u266A.";
  m.update_metric_ruler_style(rc, c, nan);
  EXPECT_EQ(m.config.last_metric_ruler_config.modulation_badge, std::nullopt);
  // For a size of NaN the default of 12 is used, where 40 above stopped at 36.
  EXPECT_EQ(m.config.last_metric_ruler_size, 12.0f);

  // Stored as given, without range checks.
  m.update_pen_style(c, -4);
  m.update_text_style(c, 0);
  m.update_vemu_style(c, 1e6f);
  EXPECT_EQ(m.config.last_pen_thickness, -4.0f);
  EXPECT_EQ(m.config.last_vemu_size, 1e6f);
  // The list of tools keeps its duplicates and its order.
  m.update_magic_pen_tools({"mover", "mover"});
  EXPECT_EQ(m.config.magic_pen_tools, (std::vector<std::string>{"mover", "mover"}));
  // Compares the whole record after the long run of setters. It also shows that no NaN got into
  // the state, since NaN is unequal even to itself.
  EXPECT_EQ(f.on_disk(), m.config);
}

}  // namespace
