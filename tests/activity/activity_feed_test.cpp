// The activity feed's rules (de-duplication, filters, previews, groups, rooms in common), its
// loading from annotation files and room caches, and the cache that must give what a rebuild gives.
#include "client/activity/activity_feed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "client/activity/feed_view.h"
#include "client/sidecar/sidecar_file.h"

namespace {

using namespace client::activity;
using client::history::ConnectedUserRecord;
using client::history::ItemType;
using F = ActivityFeedManager;
namespace fs = std::filesystem;

FeedCommentItem room_item(std::string id, std::string code, int64_t ts, std::string author = "ann",
                          std::optional<std::string> name = std::nullopt, std::string text = "hello") {
  return FeedCommentItem{FeedSource{FeedSource::Room{std::move(code), std::move(name)}}, std::move(id), std::move(author),
                         std::move(text), ts, {}, 0};
}

FeedCommentItem local_item(std::string id, std::string path, int64_t ts, std::string author = "ann") {
  const std::string name = fs::path(path).filename().string();
  return FeedCommentItem{FeedSource{FeedSource::Local{std::move(path), name}}, std::move(id), std::move(author), "note", ts,
                         {}, 0};
}

m::CommentData comment(std::string id, std::string author, std::optional<uint64_t> ts, std::string text = "x") {
  m::CommentData c;
  c.id = std::move(id);
  c.author = std::move(author);
  c.timestamp = ts;
  c.text = std::move(text);
  return c;
}

HistoryItem recent(std::string id, ItemType type, uint64_t at = 0, std::optional<std::string> name = std::nullopt) {
  HistoryItem i;
  i.id = std::move(id);
  i.item_type = type;
  i.last_accessed = at;
  i.name = std::move(name);
  return i;
}

std::vector<std::string> ids(const FeedItems& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.id + "@" + F::source_key(i.source));
  return out;
}

TEST(ActivityFeed, DedupeKeepsTheOutrankingItemAtTheFirstPosition) {
  // A room beats a local score at the same time, in the place where the id first appeared.
  auto out = F::dedupe_by_id({local_item("c1", "/s/a.pdf", 5), room_item("c2", "R", 9), room_item("c1", "R", 5)});
  EXPECT_EQ(ids(out), (std::vector<std::string>{"c1@room:R", "c2@room:R"}));
  // ab upper-cases to AB, which sorts before AC: ab wins in either order.
  for (bool ab_first : {true, false}) {
    FeedItems in{room_item("c", "AC", 1), room_item("c", "ab", 1)};
    if (ab_first) std::swap(in[0], in[1]);
    EXPECT_EQ(ids(F::dedupe_by_id(in)), std::vector<std::string>{"c@room:AB"}) << ab_first;
  }
  // A later time wins over a room; the full upper-case mapping is used (ß becomes SS).
  EXPECT_EQ(ids(F::dedupe_by_id({room_item("c", "R", 1), local_item("c", "/a.pdf", 2)})),
            std::vector<std::string>{"c@local:/a.pdf"});
  EXPECT_EQ(F::source_key(room_item("c", "straße", 0).source), "room:STRASSE");
}

TEST(ActivityFeed, FilterOwnPersonAndSearch) {
  const FeedItems feed{room_item("1", "R1", 30, "  ANNA "), room_item("2", "R2", 20, "ben"),
                       local_item("3", "/scores/Etude.pdf", 10, "Ben"), room_item("4", "r3", 40, "cy", "Partita")};
  auto filter = [&](std::string_view q, std::optional<std::string> person, std::optional<std::vector<std::string>> rooms,
                    std::string_view me, bool own) {
    std::vector<std::string> out;
    for (const auto& i : F::filter_feed(feed, q, person, rooms, me, own)) out.push_back(i.id);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(filter("", std::nullopt, std::nullopt, "", false), (V{"4", "1", "2", "3"}));      // no user: nothing is own
  EXPECT_EQ(filter("", std::nullopt, std::nullopt, " Anna", false), (V{"4", "2", "3"}));     // trimmed, lower-cased
  EXPECT_EQ(filter("", std::nullopt, std::nullopt, "anna", true), (V{"4", "1", "2", "3"}));
  // A person drops every local comment, even their own; rooms in common match ignoring ASCII case.
  EXPECT_EQ(filter("", " BEN", std::vector<std::string>{"R3"}, "", true), (V{"4", "2"}));
  EXPECT_EQ(filter("", "ben", std::nullopt, "", true), (V{"2"}));
  // The search reads the text, the author, the room's code and name, the score's path and name.
  EXPECT_EQ(filter("  PARTITA ", std::nullopt, std::nullopt, "", true), (V{"4"}));
  EXPECT_EQ(filter("r2", std::nullopt, std::nullopt, "", true), (V{"2"}));
  EXPECT_EQ(filter("etude", std::nullopt, std::nullopt, "", true), (V{"3"}));
  EXPECT_EQ(filter("  anna ", std::nullopt, std::nullopt, "", true), (V{"1"}));
  // De-duplication runs after the search: the one that matches stays, whatever outranks says.
  const FeedItems twins{room_item("t", "R", 50, "x", std::nullopt, "apple"), local_item("t", "/pear.pdf", 1)};
  const auto kept = F::filter_feed(twins, "pear", std::nullopt, std::nullopt, "", true);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].source.local());
}

TEST(ActivityFeed, Previews) {
  struct T {
    std::string text;
    size_t max;
    std::string want;
    bool shortened;
  };
  const std::string arabic = [] {
    std::string s;
    for (int i = 0; i < 140; ++i) s += "\u0628";
    return s;
  }();
  const std::vector<T> cases = {
      {"a\nb\nc", 140, "a\nb...", true},
      {"a\nb", 140, "a\nb", false},
      {"a\n\nc", 140, "a...", true},
      {"  a\r\nb\r\nc\r\n ", 140, "a\nb...", true},
      {std::string(139, 'x') + " y", 140, std::string(139, 'x') + "...", true},  // 141: cut, then trailing space
      {std::string(140, 'x'), 140, std::string(140, 'x'), false},
      {arabic, 140, arabic, false},
      {"  **bold** [l](u)  ", 140, "**bold** [l](u)", false},
  };
  for (const auto& c : cases) {
    const auto [text, shortened] = F::preview_text(c.text, c.max);
    EXPECT_EQ(text, c.want) << c.text;
    EXPECT_EQ(shortened, c.shortened) << c.text;
  }
}

TEST(ActivityFeed, GroupsAndRoomsInCommon) {
  const FeedItems feed{room_item("1", "AB", 10, "x", "   "), room_item("2", "CD", 30, "x", "Duo"),
                       room_item("3", "AB", 20), local_item("4", "/s/Trio.pdf", 5)};
  const auto groups = F::group_by_room(feed);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].label, "Duo");
  EXPECT_EQ(groups[1].label, "Room AB");  // a name of spaces is no name; the first item's label stays
  EXPECT_EQ(groups[1].latest, 20);
  EXPECT_EQ(ids(groups[1].items), (std::vector<std::string>{"3@room:AB", "1@room:AB"}));
  EXPECT_TRUE(groups[2].is_local);
  EXPECT_EQ(groups[2].label, "Trio.pdf");

  const std::vector<HistoryItem> hist{recent("cd", ItemType::RemoteRoom, 0, " Duo room "),
                                      recent("CD", ItemType::RemoteRoom, 0, "Later"),
                                      recent("EF", ItemType::RemoteRoom, 0, "  ")};
  const FeedItems room_feed{room_item("1", "ab", 10, "x", "Pair"), room_item("2", "CD", 30), room_item("3", "EF", 30)};
  const auto rows = F::shared_room_rows({"ab", " AB", "", "EF", "CD", "GH", "zz"}, hist, room_feed);
  std::vector<std::string> shown;
  for (const auto& r : rows) shown.push_back(r.code + "|" + r.label + "|" + std::to_string(r.comment_count));
  // Equal latest sorts by lower-cased label; rooms without comments come last.
  EXPECT_EQ(shown, (std::vector<std::string>{"CD|Duo room|1", "EF|Room EF|1", "ab|Pair|1", "GH|Room GH|0",
                                             "zz|Room zz|0"}));
  EXPECT_EQ(rows[3].latest, 0);
}

struct TempDir {
  fs::path dir = fs::temp_directory_path() / ("activity_feed_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  TempDir() { fs::create_directories(dir); }
  ~TempDir() { fs::remove_all(dir); }
  std::string pdf(std::string_view name) const { return (dir / name).string(); }
};

void write_comments(const std::string& pdf, std::vector<m::CommentData> comments, size_t pdf_bytes = 0) {
  client::sidecar::SidecarState s;
  if (pdf_bytes) s.embedded_pdf = std::vector<uint8_t>(pdf_bytes, 7);
  for (auto& c : comments) s.comments[c.id] = std::move(c);
  ASSERT_TRUE(client::sidecar::write_sidecar_file(annotation_path_of(pdf), s));
}

TEST(ActivityFeed, LoadingFromFilesAndRooms) {
  TempDir t;
  write_comments(t.pdf("good.pdf"), {comment("a", "ann", std::nullopt), comment("b", "ben", 7)});
  write_comments(t.pdf("cut.pdf"), {comment("c", "ann", 1, std::string(500, 'z'))});
  {
    const auto p = annotation_path_of(t.pdf("cut.pdf"));
    fs::resize_file(p, fs::file_size(p) / 2);  // inside the comment
  }
  std::ofstream(annotation_path_of(t.pdf("junk.pdf")), std::ios::binary) << std::string("\xff\x01garbage", 9);
  std::vector<HistoryItem> hist{recent(t.pdf("good.pdf"), ItemType::LocalPdf, 100), recent(t.pdf("missing.pdf"), ItemType::LocalPdf),
                                recent(t.pdf("cut.pdf"), ItemType::LocalPdf), recent(t.pdf("junk.pdf"), ItemType::LocalPdf),
                                recent("R1", ItemType::RemoteRoom, 50, "Trio")};
  const auto local = F::load_local_comments(hist);
  ASSERT_EQ(local.size(), 2u);
  EXPECT_EQ(local[0].timestamp, 100'000);  // no own time: the score's last access
  EXPECT_EQ(local[1].timestamp, 7);
  EXPECT_EQ(local[0].source.local()->file_name, "good.pdf");
  // A last component that is not UTF-8 names the group by the whole path.
  FeedItems odd;
  F::append_local_comments(recent("/s/\xff.pdf", ItemType::LocalPdf), {{"a", comment("a", "x", 1)}}, odd);
  EXPECT_EQ(odd[0].source.local()->file_name, "/s/\xff.pdf");

  const RoomCommentMap rooms{{"R1", {comment("r", "x", std::nullopt)}}, {"r1", {comment("s", "y", std::nullopt)}}};
  const auto room = F::load_room_comments(hist, rooms);
  ASSERT_EQ(room.size(), 2u);
  EXPECT_EQ(room[0].timestamp, 50'000);
  EXPECT_EQ(room[0].source.room()->name, "Trio");
  EXPECT_EQ(room[1].timestamp, 0);  // no recent item (codes match byte for byte)
  EXPECT_FALSE(room[1].source.room()->name);
}

TEST(ActivityFeed, RoomsSharedWithAPersonAndTheirRows) {
  std::vector<HistoryItem> hist{recent("OWN", ItemType::RemoteRoom), recent("MEM", ItemType::RemoteRoom),
                                recent("own", ItemType::RemoteRoom), recent("NONE", ItemType::RemoteRoom)};
  hist[0].owner = " Ben ";
  hist[1].members = {"cy", "BEN"};
  hist[2].owner = "ben";
  const RoomCommentMap rooms{{"TALK", {comment("1", "  ben", 5)}}, {"QUIET", {comment("2", "cy", 6)}}};
  const std::vector<ConnectedUserRecord> people{{"BEN", 0, {"REC", "talk"}}};
  EXPECT_EQ(rooms_shared_with("ben", rooms, people, hist), (std::vector<std::string>{"REC", "talk", "OWN", "MEM"}));
  EXPECT_EQ(rooms_shared_with("ben", rooms, {}, hist), (std::vector<std::string>{"TALK", "OWN", "MEM"}));
  EXPECT_TRUE(rooms_shared_with(" ben", {}, people, {}).empty());  // the person is not trimmed
}

TEST(ActivityFeed, PagingNarrowingAndTheRoomChoice) {
  const std::vector<HistoryItem> hist;
  const std::vector<ConnectedUserRecord> people;
  RoomCommentMap stored;
  for (int i = 0; i < 25; ++i) stored[i < 20 ? "A" : "B"].push_back(comment("c" + std::to_string(i), "ben", 1000 + i));
  const RoomCommentMap live{{"B", {comment("l", "ben", 5000)}}};  // replaces the stored B
  const FeedSources src{hist, people, stored, live, ""};
  FeedQuery q;
  auto v = build_feed_view(src, q);
  ASSERT_EQ(v.groups.size(), 2u);
  EXPECT_EQ(v.groups[0].key, "B");
  EXPECT_EQ(v.groups[0].items.size(), 1u);
  EXPECT_EQ(v.groups[1].items.size(), 19u);
  EXPECT_TRUE(v.has_more);  // 21 comments, 20 shown
  q.limit = 40;
  EXPECT_FALSE(build_feed_view(src, q).has_more);
  // Without a person there are no rows and a chosen room narrows nothing.
  q.room = "a";
  v = build_feed_view(src, q);
  EXPECT_TRUE(v.rows.empty());
  EXPECT_FALSE(v.selected_room);
  EXPECT_EQ(v.groups.size(), 2u);
  // With a person the room is one of the rows: only its comments show.
  q.person = "ben";
  v = build_feed_view(src, q);
  ASSERT_EQ(v.rows.size(), 2u);
  EXPECT_EQ(v.selected_room, "a");
  ASSERT_EQ(v.groups.size(), 1u);
  EXPECT_EQ(v.groups[0].key, "A");
  q.room = "ZZ";  // not shared with this person
  v = build_feed_view(src, q);
  EXPECT_FALSE(v.selected_room);
  EXPECT_EQ(v.groups.size(), 2u);
}

// The cache against a rebuild, step by step, through edits of every input.
TEST(ActivityFeedCache, EqualsTheRebuildAndReadsNothingWhileNothingChanges) {
  TempDir t;
  write_comments(t.pdf("a.pdf"), {comment("a1", "ann", 10), comment("a2", "ben", 20)}, 4096);
  write_comments(t.pdf("b.pdf"), {comment("b1", "cy", 30)});
  std::vector<HistoryItem> hist{recent(t.pdf("a.pdf"), ItemType::LocalPdf, 1), recent(t.pdf("b.pdf"), ItemType::LocalPdf, 2),
                                recent(t.pdf("c.pdf"), ItemType::LocalPdf, 3), recent("R", ItemType::RemoteRoom, 4, "Duo")};
  hist[3].members = {"ben"};
  std::vector<ConnectedUserRecord> people{{"ben", 0, {"R"}}};
  RoomCommentMap stored{{"R", {comment("r1", "ben", 40)}}}, live;
  std::string me = "ann";
  FeedQuery q;
  FeedCache cache;
  size_t step = 0;
  auto check = [&] {
    const FeedSources src{hist, people, stored, live, me};
    EXPECT_EQ(cache.view(src, q), build_feed_view(src, q)) << "step " << step;
    ++step;
  };
  check();
  EXPECT_EQ(cache.file_reads(), 2u);  // c.vemu is missing: nothing to read
  for (int i = 0; i < 5; ++i) check();
  EXPECT_EQ(cache.file_reads(), 2u);

  // A file rewritten with more comments, one with the same size, one that appears.
  write_comments(t.pdf("a.pdf"), {comment("a1", "ann", 10), comment("a2", "ben", 20), comment("a3", "ben", 50)}, 4096);
  check();
  EXPECT_EQ(cache.file_reads(), 3u);
  // The same size with another text: only the file's time tells.
  const auto b = annotation_path_of(t.pdf("b.pdf"));
  const auto before = fs::last_write_time(b);
  write_comments(t.pdf("b.pdf"), {comment("b1", "cy", 30, "y")});
  fs::last_write_time(b, before + std::chrono::seconds(5));
  check();
  write_comments(t.pdf("c.pdf"), {comment("c1", "dee", 60)});
  check();
  EXPECT_EQ(cache.file_reads(), 5u);
  fs::remove(b);  // gone: its comments go, nothing read
  check();
  EXPECT_EQ(cache.file_reads(), 5u);

  // Every other input.
  live["R"] = {comment("r2", "ben", 70)};
  check();
  stored["S"] = {comment("s1", "ben", 80)};
  check();
  live["R"][0].text = "edited";
  check();
  q.search = "ben";
  check();
  q.search.clear();
  q.include_own = false;
  check();
  me = "ben";
  check();
  q.person = "ben";
  check();
  q.room = "r";
  check();
  q.limit = 1;
  check();
  people[0].shared_rooms.push_back("S");
  check();
  hist[3].name = "Trio";
  check();
  hist.erase(hist.begin());  // a score leaves the list
  check();
  const size_t reads = cache.file_reads();
  for (int i = 0; i < 5; ++i) check();
  EXPECT_EQ(cache.file_reads(), reads);
}

}  // namespace
