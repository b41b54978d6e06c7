// Scenarios run through the C++ driver and the yjs driver; every answer must match.
#include <gtest/gtest.h>

#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/ydoc/peer_process.h"
#include "tests/ydoc/script.h"

namespace ydoc_test {
namespace {

struct Scenario {
  const char* name;
  const char* commands;
};

// Each scenario starts from fresh documents (names are reused across scenarios).
const Scenario kScenarios[] = {
    {"example_bytes", R"(doc a 1
set piano_stamps_map k bytes 010203
sv
update
dump piano_stamps_map)"},
    {"empty_doc", R"(doc a 7
sv
update
update 0101010a)"},
    {"text_values", R"(doc a 3
set room_metadata room_name text "Quartet \u00e9 \ud834\udd1e"
set room_metadata last_page_shift text "3:2"
set room_metadata e text ""
update
dump room_metadata)"},
    {"replace_in_one_transaction", R"(doc a 4
begin
set m k bytes 01
set m k bytes 0202
set m k text "x"
set m j bytes 03
commit
update
dump m)"},
    {"replace_across_transactions_gc", R"(doc a 5
set m k bytes 01
set m k bytes 02
set m k bytes 03
del m k
set m k bytes 04
update
sv)"},
    {"replace_without_gc", R"(doc a 5 nogc
set m k bytes 01
set m k bytes 02
del m k
update)"},
    {"delete_missing_key", R"(doc a 6
del m nothing
set m a bytes 00
del m a
del m a
update
dump m)"},
    {"diff_since_state_vector", R"(doc a 8
set m a bytes 01
snap s1
set m b bytes 02
set n c text "c"
update 010800
update 010801
update 010805)"},
    {"concurrent_set_higher_client_wins", R"(doc lo 10
set m k bytes 0a
doc hi 20
set m k bytes 14
use lo
send hi
use hi
send lo
dump m
update
use lo
dump m
update)"},
    {"concurrent_set_and_delete", R"(doc a 10
set m k bytes 01
doc b 11
use a
send b
set m k bytes 02
use b
del m k
send a
use a
send b
dump m
update
use b
update)"},
    {"out_of_order_pending", R"(doc a 30
set m k bytes 01
snap s1
set m k bytes 02
snap s2
del m k
set m j text "j"
doc b 31
use a
send b s1
use b
dump m
sv
use a
send b
use b
dump m
sv
update)"},
    {"three_way_merge", R"(doc a 1
set m x bytes 01
doc b 2
set m x bytes 02
set m y bytes 02
doc c 3
set m y bytes 03
del m y
use a
send b
send c
use b
send a
send c
use c
send a
send b
use a
dump m
update
use b
update
use c
update)"},
    {"undo_stop_capturing_between_writes", R"(doc a 1
um piano_stamps_map strokes_map
stop
set piano_stamps_map s1 bytes 01
stop
tick 10
stop
set piano_stamps_map s2 bytes 02
stop
undo
dump piano_stamps_map
undo
dump piano_stamps_map
undo
redo
dump piano_stamps_map
update)"},
    {"undo_capture_timeout", R"(doc a 1
um m
set m a bytes 01
tick 100
set m b bytes 02
tick 499
set m c bytes 03
tick 500
set m d bytes 04
undo
dump m
undo
dump m
redo
redo
dump m
redo
update)"},
    {"undo_scope_excludes_other_maps", R"(doc a 1
um strokes_map
set strokes_map s bytes 01
tick 1000
set audios_map clip bytes 02
undo
dump strokes_map
dump audios_map
undo
dump audios_map)"},
    {"undo_replacement_and_removal", R"(doc a 1
um m
set m k bytes 01
tick 1000
set m k bytes 02
tick 1000
del m k
undo
dump m
undo
dump m
undo
dump m
redo
redo
redo
dump m
update)"},
    {"new_change_clears_redo", R"(doc a 1
um m
set m k bytes 01
tick 1000
set m j bytes 02
undo
tick 1000
set m z bytes 03
redo
dump m
undo
dump m)"},
    {"untracked_origin_not_recorded", R"(doc a 1
um m
begin remote
set m k bytes 01
commit
undo
dump m
set m j bytes 02
undo
dump m)"},
    {"remote_update_is_an_undo_step", R"(doc b 2
set m r bytes 09
doc a 1
um m
set m k bytes 01
tick 1000
use b
send a
use a
dump m
undo
dump m
undo
dump m
update)"},
    {"undo_when_others_changed_the_entry", R"(doc a 1
um m
set m k bytes 01
doc b 2
use a
send b
use b
set m k bytes 02
send a
use a
tick 1000
undo
dump m
update)"},
    {"undo_after_others_change_other_key", R"(doc a 1
um m
set m k bytes 01
tick 1000
set m k bytes 02
doc b 2
use a
send b
use b
set m other bytes 05
send a
use a
undo
dump m
redo
dump m
update)"},
    {"clear_stacks", R"(doc a 1
um m
set m k bytes 01
tick 1000
set m k bytes 02
clear
undo
redo
dump m
update)"},
    {"undo_redo_cycles", R"(doc a 1
um m n
set m k bytes 01
set n j text "t"
tick 1000
set m k bytes 02
undo
redo
undo
redo
undo
undo
redo
redo
dump m
dump n
update)"},
};

// getline drops the newline and also returns a last line that has none, so the scripts need no
// trailing newline.
std::vector<std::string> lines_of(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// GoogleTest finds this by argument-dependent lookup and prints the scenario's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

// Holds no state; it only carries the parameter. Instantiated tests get the prefix Scenarios/, so
// the plain tests further down that also use the name Conformance form a separate suite.
class Conformance : public ::testing::TestWithParam<Scenario> {};

// Plays the script in step on both sides. The C++ state is new for each scenario, but the Node
// process is shared, so a scenario has to begin with its own doc command.
TEST_P(Conformance, AnswersEqualYjs) {
  Script cpp;
  auto& node = node_peer();
  for (const std::string& line : lines_of(GetParam().commands)) {
    std::string mine = cpp.run(line);
    std::string theirs = node.ask(line);
    // Stops at the first difference, since later answers would only differ as a result of it.
    ASSERT_EQ(mine, theirs) << "command: " << line;
    // Two equal error answers would pass the comparison above, so a mistyped command could go
    // unnoticed. rfind from position 0 matches only at the start of the answer.
    ASSERT_EQ(mine.rfind("error", 0), std::string::npos) << "command: " << line;
  }
}

// The last argument turns each scenario name into part of the test name, so names must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, Conformance, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Conformance, ExampleUpdateIsExact) {
  Script cpp;
  cpp.run("doc a 1");
  cpp.run("set piano_stamps_map k bytes 010203");
  EXPECT_EQ(cpp.run("update"), "010101002301107069616e6f5f7374616d70735f6d6170016b0301020300");
  EXPECT_EQ(cpp.run("sv"), "010101");
}

// Content made by yjs that we never write: nested types, strings, embeds,
// formats, JSON, sub-documents.  Applied here, the maps and the re-encoded
// document equal yjs's.
struct Foreign {
  const char* name;
  // Run by the Node driver's js command with doc and Y in reach. It must not contain a newline,
  // since the pipe protocol ends a command there; longer scripts are split into adjacent literals
  // that join into one line.
  const char* js;
};

// Each script puts something into the root map m, because that is the map the test dumps. In
// nested_array the list goes from 1, 2, 3 to 1, q, 2, 3, and the delete at index 2 then takes out
// the 2, leaving a deleted item in the middle.
const Foreign kForeign[] = {
    {"nested_map", "const n = new Y.Map(); doc.getMap('m').set('n', n); n.set('a', 1); n.set('b', [1, 'x', null, {c: true}]);"},
    {"nested_array", "const a = new Y.Array(); doc.getMap('m').set('arr', a); a.insert(0, [1, 2, 3]); a.insert(1, ['q']); a.delete(2, 1);"},
    {"text_with_format_and_embed",
     "const t = new Y.Text(); doc.getMap('m').set('t', t); t.insert(0, 'hello world'); t.format(0, 5, {bold: true}); "
     "t.insertEmbed(3, {img: 'x'}); t.delete(7, 2);"},
    {"xml", "const f = new Y.XmlFragment(); doc.getMap('m').set('x', f); const e = new Y.XmlElement('p'); f.insert(0, [e]); "
            "e.setAttribute('k', 'v'); const tx = new Y.XmlText('abc'); e.insert(0, [tx]); f.insert(1, [new Y.XmlHook('hk')]);"},
    {"numbers_and_objects",
     "const m = doc.getMap('m'); m.set('i', 42); m.set('neg', -7); m.set('big', 2 ** 40); m.set('f', 1.5); m.set('d', 0.1); "
     "m.set('b', false); m.set('nul', null); m.set('o', {x: {y: [true]}}); m.set('u8', new Uint8Array([1, 2])); m.set('bi', 5n);"},
    {"subdoc", "doc.getMap('m').set('sd', new Y.Doc({guid: 'g1', meta: {a: 1}}));"},
    {"deleted_nested", "const n = new Y.Map(); doc.getMap('m').set('n', n); n.set('a', 'x'); doc.getMap('m').delete('n'); doc.getMap('m').set('z', 'z');"},
    {"root_array_and_text", "doc.getArray('ra').insert(0, [1, 'two']); doc.getText('rt').insert(0, 'text'); doc.getMap('m').set('k', 'v');"},
};

void PrintTo(const Foreign& c, std::ostream* os) { *os << c.name; }

class ForeignContent : public ::testing::TestWithParam<Foreign> {};

TEST_P(ForeignContent, AppliesAndReencodesIdentically) {
  auto& node = node_peer();
  // Client 99 writes everything. The C++ document, client 5, only receives, so nothing of its own
  // enters the encoding and a byte-for-byte comparison is possible.
  ASSERT_EQ(node.ask("doc f 99"), "ok");
  ASSERT_EQ(node.ask(std::string("js ") + GetParam().js), "ok");
  std::string update = node.ask("update");
  Script cpp;
  cpp.run("doc c 5");
  ASSERT_EQ(cpp.run("apply " + update), "ok");
  EXPECT_EQ(cpp.run("dump m"), node.ask("dump m"));
  // Content that the C++ side never creates must still be kept in full and written back unchanged.
  EXPECT_EQ(cpp.run("update"), update);
  EXPECT_EQ(cpp.run("sv"), node.ask("sv"));
  EXPECT_EQ(cpp.run("roots"), node.ask("roots"));
  // And back: a yjs doc that applies our re-encoding sees the same map.
  ASSERT_EQ(node.ask("doc g 98"), "ok");
  // The doc command made g the current document in Node, so this apply and the dump after it go to
  // g and not to f, which already had the content.
  ASSERT_EQ(node.ask("apply " + cpp.run("update")), "ok");
  EXPECT_EQ(node.ask("dump m"), cpp.run("dump m"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignContent, ::testing::ValuesIn(kForeign),
                         [](const auto& info) { return std::string(info.param.name); });

// Legacy JSON content (no current writer makes it), written by hand.
TEST(Conformance, LegacyJsonContent) {
  // The pieces are split by meaning: 6d is m, 016a is a length of one and the letter j, and 07 is
  // the length of the seven bytes that follow, which spell {"a":1}.
  const std::string update = "01010300220101" "6d" "016a" "01" "07" "7b2261223a317d" "00";
  Script cpp;
  cpp.run("doc c 5");
  auto& node = node_peer();
  node.ask("doc j 6");
  ASSERT_EQ(cpp.run("apply " + update), "ok");
  ASSERT_EQ(node.ask("apply " + update), "ok");
  EXPECT_EQ(cpp.run("dump m"), node.ask("dump m"));
  EXPECT_EQ(cpp.run("update"), node.ask("update"));
}

// A struct whose parent type was deleted and collected elsewhere arrives late.
TEST(Conformance, InsertIntoCollectedParent) {
  auto& node = node_peer();
  ASSERT_EQ(node.ask("doc y1 21"), "ok");
  ASSERT_EQ(node.ask("js const n = new Y.Map(); doc.getMap('m').set('n', n); n.set('a', 1);"), "ok");
  // Update and state vector are both taken while y1 holds only n with its first entry. The update
  // seeds y2, and the state vector later cuts out just the late write.
  std::string u0 = node.ask("update");
  std::string sv0 = node.ask("sv");
  ASSERT_EQ(node.ask("doc y2 22"), "ok");
  ASSERT_EQ(node.ask("apply " + u0), "ok");
  // y2 deletes n, so the update taken next describes n as deleted, along with the new entry x.
  ASSERT_EQ(node.ask("js doc.getMap('m').delete('n'); doc.getMap('m').set('x', 'y');"), "ok");
  std::string u2 = node.ask("update");
  ASSERT_EQ(node.ask("use y1"), "ok");
  // y1 has not seen the deletion and still writes into n. That write is what reaches the receivers
  // after the parent is gone.
  ASSERT_EQ(node.ask("js doc.getMap('m').get('n').set('late', 2);"), "ok");
  std::string late = node.ask("update " + sv0);
  ASSERT_EQ(node.ask("doc z 23"), "ok");
  Script cpp;
  cpp.run("doc c 23");
  // The order matters: u2 comes first, so the parent is already deleted when the late entry
  // arrives. u2 also holds y1's earlier structs, so the late one follows on without a gap.
  for (const std::string& u : {u2, late}) {
    ASSERT_EQ(node.ask("apply " + u), "ok");
    ASSERT_EQ(cpp.run("apply " + u), "ok");
  }
  EXPECT_EQ(cpp.run("dump m"), node.ask("dump m"));
  EXPECT_EQ(cpp.run("update"), node.ask("update"));
  EXPECT_EQ(cpp.run("sv"), node.ask("sv"));
}

// Updates made here apply in yjs and give the same maps.
TEST(Conformance, OurUpdatesApplyInYjs) {
  Script cpp;
  cpp.run("doc a 12");
  cpp.run("set m k bytes 00ff");
  cpp.run("set m t text \"caf\\u00e9\"");
  cpp.run("set n x bytes 01");
  // The removal gives the update a deletion to carry besides its inserts.
  cpp.run("del n x");
  cpp.run("set n y text \"y\"");
  auto& node = node_peer();
  node.ask("doc y 13");
  ASSERT_EQ(node.ask("apply " + cpp.run("update")), "ok");
  EXPECT_EQ(node.ask("dump m"), cpp.run("dump m"));
  EXPECT_EQ(node.ask("dump n"), cpp.run("dump n"));
  EXPECT_EQ(node.ask("sv"), cpp.run("sv"));
  // The Node document has written nothing itself, so after the apply its whole encoding must equal
  // ours.
  EXPECT_EQ(node.ask("update"), cpp.run("update"));
}

}  // namespace
}  // namespace ydoc_test
