/*
 * Pins the text form of the user state in both directions. Writing is compared with a golden file
 * and checked for key order, number format and the repair of values that JSON cannot hold. Reading
 * runs through one table of small texts, in which a case without a check function must be refused.
 * The field list of HistoryConfig drives the tests that need every key, so they follow the table
 * as it changes. The last test keeps one HistoryWriter across several writes and expects its
 * cached room text to match a plain write.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "client/history/history_config.h"
#include "shared/codec/json_tape.h"
#include "test_support.h"

namespace {
using namespace client::history;

// HISTORY_FIXTURES is a string macro that names the fixture folder. A change to a default or to
// the layout of the text makes this file differ.
std::string golden() { return history_test::read_file(std::string(HISTORY_FIXTURES) + "/fresh_state.json"); }

// The smallest readable object plus extra members.
std::string with(const std::string& members) {
  // The comma is added only when there are members, so with("") stays valid JSON. The flag
  // hosted_migrated is absent on purpose and therefore reads as false.
  return R"({"username": "ann", "items": [])" + (members.empty() ? "" : ", " + members) + "}";
}

// Holds just the four members an item needs; the table below shows that leaving out tags makes the
// whole read fail.
const char* kItem = R"({"id": "r1", "item_type": "RemoteRoom", "last_accessed": 5, "tags": []})";

TEST(HistoryConfigWrite, FreshRecordIsTheGoldenText) {
  const std::string text = write_history_config(HistoryConfig{});
  EXPECT_EQ(text, golden());
  // The text ends at the closing brace, with no newline after it.
  EXPECT_EQ(text.back(), '}');
}

TEST(HistoryConfigWrite, FreshRecordRoundTrips) {
  auto back = read_history_config(golden());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, HistoryConfig{});
  // Comparing the text as well as the record catches a field that equality might treat as the same
  // but that is written differently.
  EXPECT_EQ(write_history_config(*back), golden());
}

// Members in any order read the same; the next write puts them back in table order.
TEST(HistoryConfigWrite, KeysComeBackInTableOrder) {
  // Three fields leave their defaults, so a reader that ignored the reversed members would not
  // pass by returning a fresh record.
  HistoryConfig c;
  c.username = "zed";
  c.last_pen_thickness = 3.5f;
  c.show_bottom_bar = false;
  std::vector<std::string> members;
  // Builds one "name": value member per table entry; f.ptr is the pointer to the member of
  // HistoryConfig.
  shared::codec::for_each_field(HistoryConfig::fields, [&](const auto& f, auto) {
    members.push_back("\"" + std::string(f.name) + "\": " + shared::codec::json_encode(c.*(f.ptr)));
  });
  std::string reversed = "{";
  // The separator goes before every member except the first one taken, which is the last in the
  // table.
  for (auto it = members.rbegin(); it != members.rend(); ++it) reversed += (it == members.rbegin() ? "" : ", ") + *it;
  reversed += "}";
  auto back = read_history_config(reversed);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, c);
  EXPECT_EQ(write_history_config(*back), write_history_config(c));

  auto tape = shared::codec::parse_json(write_history_config(*back));
  ASSERT_TRUE(tape);
  std::vector<std::string> written;
  // Token 0 is the outer object and token 1 its first key. A key at i has its value at i + 1, and
  // next(i + 1) steps over that whole value, nested or not, to the following key. Only top-level
  // keys are collected this way.
  for (size_t i = 1; i < tape->tokens[0].end; i = tape->next(i + 1)) written.emplace_back(tape->text(i));
  std::vector<std::string> keys;
  shared::codec::for_each_field(HistoryConfig::fields, [&](const auto& f, auto) { keys.emplace_back(f.name); });
  EXPECT_EQ(written, keys);
}

TEST(HistoryConfigWrite, ShortestFloatsAndPaperColour) {
  HistoryConfig c;
  // 0.3f has no exact binary form; the shortest text that reads back to the same float is 0.3, not
  // a longer run of digits.
  c.last_pen_thickness = 0.3f;
  c.last_text_size = 1e20f;
  c.last_blank_page_color = {26, 22, 19};
  std::string text = write_history_config(c);
  // The comma in the searched text proves that the number ends there, so 0.30000001 would not
  // match.
  EXPECT_NE(text.find("\"last_pen_thickness\": 0.3,"), std::string::npos);
  EXPECT_NE(text.find("\"last_text_size\": 1e20,"), std::string::npos);
  // Arrays are spread over lines, with the elements indented by four spaces at this depth.
  EXPECT_NE(text.find("\"last_blank_page_color\": [\n    26,\n    22,\n    19\n  ]"), std::string::npos);
}

// NaN and infinities have no JSON form: each is written as its key's default and the file reads back.
TEST(HistoryConfigWrite, NonFiniteFloatsBecomeDefaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  HistoryConfig c;
  // The bad values sit at different depths: top level, nested preferences, an item in a list and a
  // comment in the room cache.
  c.last_pen_thickness = nan;
  c.last_text_size = -inf;
  c.hands_free.config.mapping.scroll_percent = inf;
  HistoryItem item;
  item.id = "a.pdf";
  item.zoom_factor = nan;
  c.items.push_back(item);
  shared::model::CommentData comment;
  comment.id = "c";
  // Only the first coordinate is bad; the second must survive the write.
  comment.pos = {nan, 0.25f};
  c.room_comments_cache["R"] = {comment};

  std::string text = write_history_config(c);
  auto back = read_history_config(text);
  ASSERT_TRUE(back) << back.error();
  // Each key falls back to its own default: 2 for the pen, 16 for the text size and 0.3 for the
  // scroll share.
  EXPECT_EQ(back->last_pen_thickness, 2.0f);
  EXPECT_EQ(back->last_text_size, 16.0f);
  EXPECT_EQ(back->hands_free.config.mapping.scroll_percent, 0.3f);
  // An optional float has no number as its default, so NaN comes back as absent.
  EXPECT_EQ(back->items.at(0).zoom_factor, std::nullopt);
  // Replacement works per coordinate: {nan, 0.25} becomes {0, 0.25}.
  EXPECT_EQ(back->room_comments_cache.at("R").at(0).pos, (shared::model::PagePoint{0.0f, 0.25f}));
}

// Text that is not UTF-8 would make the next load fail: its bytes are written as U+FFFD.
TEST(HistoryConfigWrite, TextThatIsNotUtf8IsWrittenReadably) {
  HistoryConfig c;
  c.items.push_back(HistoryItem{});
  // E9 opens a three-byte sequence, but a full stop follows, so that single byte is replaced and
  // ".pdf" stays.
  c.items[0].id = "/scores/caf\xE9.pdf";
  shared::model::CommentData comment;
  // C3 A9 is a complete character and must pass unchanged, while the C3 at the end lacks its
  // second byte and is replaced.
  comment.text = "ok \xC3\xA9 bad \xC3";
  // Map keys need the same treatment as values; FF cannot occur in UTF-8.
  c.room_comments_cache["R\xFF"] = {comment};
  HistoryWriter writer;
  for (int pass = 0; pass < 2; ++pass) {  // the second pass uses the cached room text
    auto back = read_history_config(writer.write(c));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->items[0].id, "/scores/caf\uFFFD.pdf");
    EXPECT_EQ(back->room_comments_cache.at("R\uFFFD").at(0).text, "ok \u00E9 bad \uFFFD");
  }
}

// One row of the reading table. The name appears in failure messages, since the rows share the
// same expectations.
struct ReadCase {
  const char* name;
  std::string text;
  std::function<void(const HistoryConfig&)> check;  // empty: the read must fail
};

TEST(HistoryConfigRead, StrictReadingTable) {
  const HistoryConfig fresh;
  // The fresh record's values in key order, padded with nulls past the 65th.
  auto array_of = [&](size_t count) {
    std::string out = "[";
    size_t n = 0;
    shared::codec::for_each_field(HistoryConfig::fields, [&](const auto& f, auto) {
      // for_each_field cannot be stopped early, so the remaining fields are skipped one by one.
      if (n >= count) return;
      // n counts the values written so far; the first one gets no comma before it.
      if (n++) out += ",";
      out += shared::codec::json_encode(fresh.*(f.ptr));
    });
    for (; n < count; ++n) out += ",null";
    return out + "]";
  };

  // Rows are grouped as top-level shape, scalar types, colours, items, nested records, hands_free,
  // comments and the array form. In the last row the closing bracket of a 64-value array is cut
  // off and "x" added as the 65th value. That slot belongs to hands_free, so the bad value gives
  // defaults instead of a refusal.
  const std::vector<ReadCase> cases = {
      {"minimal object", with(""),
       [&](const HistoryConfig& c) {
         // A missing flag reads as false although a fresh record has it true. This is how a file
         // from before the flag is told apart and sent through the hosted repair.
         EXPECT_FALSE(c.hosted_migrated);
         HistoryConfig expected;
         expected.username = "ann";
         expected.hosted_migrated = false;
         EXPECT_EQ(c, expected);
         EXPECT_EQ(c.last_barre_prefix, "C");
         EXPECT_EQ(c.magic_pen_tools.size(), 5u);
         EXPECT_EQ(c.last_voice_color, (Color{255, 107, 107, 128}));
       }},
      {"without username", R"({"items": []})", nullptr},
      {"without items", R"({"username": ""})", nullptr},
      {"username null", R"({"username": null, "items": []})", nullptr},
      {"repeated known key", with(R"("show_tip_bar": true, "show_tip_bar": true)"), nullptr},
      {"repeated username", R"({"username": "a", "username": "a", "items": []})", nullptr},
      {"repeated unknown key", with(R"("old": 1, "old": [{"x": null}])"),
       [](const HistoryConfig& c) { EXPECT_EQ(c.username, "ann"); }},
      {"keys in another order", R"({"items": [], "hosted_migrated": true, "username": "ann"})",
       [](const HistoryConfig& c) { EXPECT_TRUE(c.hosted_migrated); }},
      {"byte-order mark", "\xEF\xBB\xBF" + with(""), nullptr},
      {"second value", with("") + " {}", nullptr},
      {"trailing white space", with("") + " \n\t", [](const HistoryConfig&) {}},
      {"syntax error", R"({"username": "ann", "items": [})", nullptr},
      {"not UTF-8", with(R"("last_barre_fraction": ")") + "\xC3\x28\"}", nullptr},
      {"integer where a float is", with(R"("last_pen_thickness": 3)"),
       [](const HistoryConfig& c) { EXPECT_EQ(c.last_pen_thickness, 3.0f); }},
      {"exponent where a float is", with(R"("last_text_size": 1.5e1)"),
       [](const HistoryConfig& c) { EXPECT_EQ(c.last_text_size, 15.0f); }},
      {"fraction where a small integer is", with(R"("last_voice": 2.0)"), nullptr},
      {"small integer 256", with(R"("last_voice": 256)"), nullptr},
      {"small integer -1", with(R"("last_voice": -1)"), nullptr},
      {"small integer stored unchecked", with(R"("last_voice": 200, "last_fretboard_frets": 0)"),
       [](const HistoryConfig& c) {
         // Reading checks only that the number fits the byte. The range rules, such as voices 1 to
         // 3, belong to the style setters.
         EXPECT_EQ(c.last_voice, 200);
         EXPECT_EQ(c.last_fretboard_frets, 0);
       }},
      {"string where a number is", with(R"("last_pen_thickness": "2")"), nullptr},
      {"colour of three", with(R"("last_pen_color": [1, 2, 3])"), nullptr},
      {"colour of five", with(R"("last_pen_color": [1, 2, 3, 4, 5])"), nullptr},
      {"colour byte 256", with(R"("last_pen_color": [1, 2, 3, 256])"), nullptr},
      {"colour null", with(R"("last_pen_color": null)"), nullptr},
      {"paper colour of four", with(R"("last_blank_page_color": [1, 2, 3, 4])"), nullptr},
      {"rooms_account null", with(R"("rooms_account": null)"),
       [](const HistoryConfig& c) { EXPECT_EQ(c.rooms_account, std::nullopt); }},
      {"rooms_account text", with(R"("rooms_account": "a@b")"),
       [](const HistoryConfig& c) { EXPECT_EQ(c.rooms_account, "a@b"); }},
      {"unknown enumeration name", with(R"("last_piano_keyboard_hand": "right")"), nullptr},
      {"item", with("").replace(with("").find("[]"), 2, std::string("[") + kItem + "]"),
       [](const HistoryConfig& c) {
         // An ASSERT in a lambda leaves only that lambda, which is enough here to protect the
         // index below.
         ASSERT_EQ(c.items.size(), 1u);
         const HistoryItem& i = c.items[0];
         EXPECT_EQ(i.item_type, ItemType::RemoteRoom);
         EXPECT_EQ(i.last_accessed, 5u);
         // Members missing from the item take their defaults: flags false, lists empty, optionals
         // unset.
         EXPECT_FALSE(i.hosted || i.archived);
         EXPECT_TRUE(i.members.empty());
         EXPECT_EQ(i.owner, std::nullopt);
         EXPECT_EQ(i.blank_color, std::nullopt);
       }},
      {"item without tags",
       R"({"username": "", "items": [{"id": "a", "item_type": "LocalPdf", "last_accessed": 1}]})", nullptr},
      {"item with unknown kind",
       R"({"username": "", "items": [{"id": "a", "item_type": "localpdf", "last_accessed": 1, "tags": []}]})",
       nullptr},
      {"item with repeated key",
       R"({"username": "", "items": [{"id": "a", "id": "b", "item_type": "LocalPdf", "last_accessed": 1, "tags": []}]})",
       nullptr},
      {"item with fractional time",
       R"({"username": "", "items": [{"id": "a", "item_type": "LocalPdf", "last_accessed": 1.5, "tags": []}]})",
       nullptr},
      {"collaborator without last_connected", with(R"("connected_users": [{"username": "bo"}])"), nullptr},
      {"collaborator as array of two", with(R"("connected_users": [["bo", 7]])"),
       [](const HistoryConfig& c) {
         // Records may also come as arrays by position: "bo" is the name and 7 the time. The third
         // place, the shared rooms, may be left out.
         ASSERT_EQ(c.connected_users.size(), 1u);
         EXPECT_EQ(c.connected_users[0].last_connected, 7u);
         EXPECT_TRUE(c.connected_users[0].shared_rooms.empty());
       }},
      {"metric ruler without num_beats",
       with(R"("last_metric_ruler_config": {"subdivision": "Eighth", "show_labels": false, "hemiola": false})"),
       nullptr},
      {"violin guide style partial", with(R"("last_violin_guide_style": {"start_finger": null, "subdivisions": 9})"),
       [](const HistoryConfig& c) {
         // Three sources in one record: null clears the start finger, the missing end finger takes
         // its default of 1, and 9 is stored although the setter stops at 8.
         EXPECT_EQ(c.last_violin_guide_style.start_finger, std::nullopt);
         EXPECT_EQ(c.last_violin_guide_style.end_finger, 1);
         EXPECT_EQ(c.last_violin_guide_style.subdivisions, 9);
       }},
      {"hands_free null", with(R"("hands_free": null, "show_tip_bar": false)"),
       [](const HistoryConfig& c) {
         // A null here resets only this one setting; the keys around it are still read.
         EXPECT_EQ(c.hands_free, hands_free::HandsFreePrefs{});
         EXPECT_FALSE(c.show_tip_bar);
         EXPECT_EQ(c.username, "ann");
       }},
      {"hands_free number", with(R"("hands_free": 5)"),
       [](const HistoryConfig& c) { EXPECT_EQ(c.hands_free, hands_free::HandsFreePrefs{}); }},
      {"hands_free unknown action",
       with(R"("hands_free": {"config": {"mapping": {"long_blink": "Jump", "scroll_percent": 0.5}}}, "last_voice": 3)"),
       [](const HistoryConfig& c) {
         // One unknown action name discards the whole hands_free value, even the valid
         // scroll_percent of 0.5 beside it. The reader must still step over the value correctly to
         // reach last_voice.
         EXPECT_EQ(c.hands_free, hands_free::HandsFreePrefs{});
         EXPECT_EQ(c.last_voice, 3);
       }},
      {"hands_free partial", with(R"("hands_free": {"config": {"mapping": {"scroll_percent": 0.5}}, "enabled": true})"),
       [](const HistoryConfig& c) {
         // A readable value is merged with the defaults: the scroll share is taken and long_blink,
         // which is absent, stays PageDown.
         EXPECT_EQ(c.hands_free.config.mapping.scroll_percent, 0.5f);
         EXPECT_EQ(c.hands_free.config.mapping.long_blink, hands_free::NavAction::PageDown);
         // The file says true, yet the flag reads back as false: the stored value is not taken
         // over.
         EXPECT_FALSE(c.hands_free.enabled);
       }},
      {"hands_free twice", with(R"("hands_free": null, "hands_free": null)"), nullptr},
      {"hands_free malformed", with(R"("hands_free": {"config": })"), nullptr},
      {"empty comment cache", with(R"("room_comments_cache": {})"),
       [](const HistoryConfig& c) { EXPECT_TRUE(c.room_comments_cache.empty()); }},
      {"room code twice keeps the last",
       with(R"("room_comments_cache": {"R": [], "R": [{"id": "c", "author": "a", "page_index": 0, "pos": [0, 0], "text": "t", "color": [0, 0, 0, 255], "timestamp": null}]})"),
       [](const HistoryConfig& c) { EXPECT_EQ(c.room_comments_cache.at("R").size(), 1u); }},
      {"comment refused", with(R"("room_comments_cache": {"R": [{"id": "c"}]})"), nullptr},
      {"comment point as an object",
       with(R"("room_comments_cache": {"R": [{"id": "c", "author": "a", "page_index": 0, "pos": {"x": 0.5, "y": 0.25}, "text": "t", "color": [0, 0, 0, 255], "timestamp": null}]})"),
       [](const HistoryConfig& c) {
         // A point is accepted as {"x", "y"} as well as in the [x, y] form used by the other rows.
         EXPECT_EQ(c.room_comments_cache.at("R").at(0).pos, (shared::model::PagePoint{0.5f, 0.25f}));
       }},
      {"top-level string", R"("history")", nullptr},
      {"array of two", R"(["ann", []])",
       [](const HistoryConfig& c) {
         // By position only the first two values are needed. The rest take the defaults for
         // missing keys, so hosted_migrated is false here too.
         EXPECT_EQ(c.username, "ann");
         EXPECT_FALSE(c.hosted_migrated);
       }},
      {"array of one", R"(["ann"])", nullptr},
      {"empty array", "[]", nullptr},
      {"array of 65", array_of(65), [&](const HistoryConfig& c) { EXPECT_EQ(c, fresh); }},
      {"array of 66", array_of(66), nullptr},
      {"array with lenient hands_free", array_of(64).substr(0, array_of(64).size() - 1) + ",\"x\"]",
       [&](const HistoryConfig& c) { EXPECT_EQ(c, fresh); }},
  };
  for (const auto& c : cases) {
    auto r = read_history_config(c.text);
    // An empty std::function marks a row that must be refused.
    if (!c.check) {
      EXPECT_FALSE(r) << c.name;
    } else {
      // The ASSERT ends the whole test at the first wrongly refused row, as dereferencing a failed
      // result is not allowed.
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      c.check(*r);
    }
  }
}

// Comments cached between saves are written again only when they change.
TEST(HistoryWriterCache, ChangedCommentsAreWrittenAgain) {
  HistoryConfig c;
  shared::model::CommentData comment;
  comment.id = "c1";
  // The line break makes sure that escaping is the same in cached and fresh text.
  comment.text = "line\nbreak";
  c.room_comments_cache["A"] = {comment};
  c.room_comments_cache["B"] = {comment, comment};
  // One writer is kept through the test, because its cache of room text lives between calls.
  HistoryWriter writer;
  EXPECT_EQ(writer.write(c), write_history_config(c));

  // The comments are changed directly in the map, with no call that tells the writer, so it has to
  // find the change by itself.
  c.room_comments_cache["A"][0].text = "edited in place";
  // -0.0 equals 0.0 under ==, yet the two can be written differently. A cache check by plain
  // equality could miss such a change.
  c.room_comments_cache["B"][1].pos.x = -0.0f;
  EXPECT_EQ(writer.write(c), write_history_config(c));

  // A removed room must vanish from the output even though its text was cached, and a room without
  // comments must still appear.
  c.room_comments_cache.erase("A");
  c.room_comments_cache["C"] = {};
  EXPECT_EQ(writer.write(c), write_history_config(c));
  // Nothing changed since the last write, so this one can lean on the cache entirely and must
  // still be readable.
  auto back = read_history_config(writer.write(c));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->room_comments_cache, c.room_comments_cache);
}

}  // namespace
