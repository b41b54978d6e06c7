// Random undo/redo timelines with a second, remote peer: every answer of the
// command language (including encoded updates) must equal yjs's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/ydoc/peer_process.h"
#include "tests/ydoc/script.h"

namespace ydoc_test {
namespace {

// Plays one random run on both drivers. The mt19937_64 sequence is fixed by the standard, so the
// same seed and step count repeat the same commands.
void timeline(std::uint64_t seed, int steps) {
  std::mt19937_64 rng(seed);
  auto pick = [&](std::uint64_t n) { return rng() % n; };
  Script cpp;
  auto& node = node_peer();
  std::vector<std::string> log;
  // Sends a line to both sides and requires equal answers that are not errors. ASSERT leaves only
  // this lambda, so the main loop has to look for a fatal failure itself. The log is joined into
  // text only when the comparison fails.
  auto both = [&](const std::string& line) {
    log.push_back(line);
    std::string a = cpp.run(line);
    std::string b = node.ask(line);
    ASSERT_EQ(a, b) << "seed " << seed << " after:\n" << [&] {
      std::string s;
      for (auto& l : log) s += l + "\n";
      return s;
    }();
    ASSERT_EQ(a.rfind("error", 0), std::string::npos) << line;
  };
  // y lives only in the Node process, so it is created there directly and not through both.
  ASSERT_EQ(node.ask("doc y 9"), "ok");
  // b is made first because doc also selects the new document: a ends up current, as the variable
  // below assumes, and receives the undo manager.
  both("doc b 7");
  both(pick(2) ? "doc a 3" : "doc a 3 nogc");
  // m3 stays outside the undo scope, so writes to it mix with tracked ones.
  both("um m1 m2");
  const char* maps[] = {"m1", "m2", "m3"};
  bool in_txn = false;
  std::string current = "a";
  int snaps = 0;
  for (int i = 0; i < steps; ++i) {
    std::uint64_t r = pick(100);
    std::string map = maps[pick(3)];
    std::string key = "k" + std::to_string(pick(4));
    if (r < 30) {
      // The byte value is a number from 10 to 99, whose two decimal digits are also valid hex for
      // one byte.
      both("set " + map + " " + key + (pick(3) ? " bytes " + std::to_string(10 + pick(90)) : " text \"v" + std::to_string(pick(100)) + "\""));
    } else if (r < 40) {
      both("del " + map + " " + key);
    } else if (in_txn) {
      both("commit");
      in_txn = false;
    } else if (r < 45 && current == "a") {
      both("begin");
      in_txn = true;
    } else if (r < 55) {
      // Gaps of 0 to 699 ms fall on both sides of the Yjs default of 500 ms for grouping changes.
      both("tick " + std::to_string(pick(700)));
    } else if (r < 60 && current == "a") {
      both("stop");
    } else if (r < 72 && current == "a") {
      both("undo");
    } else if (r < 80 && current == "a") {
      both("redo");
    } else if (r < 81 && current == "a") {
      both("clear");
    } else if (r < 84) {
      both(current == "a" ? "send b" : "send a");
    } else if (r < 87) {
      both("snap s" + std::to_string(snaps++));
    } else if (r < 90 && snaps > 0) {
      // Sending since an arbitrary earlier snapshot can leave gaps: the receiver holds structs pending.
      both((current == "a" ? "send b s" : "send a s") + std::to_string(pick(snaps)));
    } else if (r < 95) {
      current = current == "a" ? "b" : "a";
      both("use " + current);
    } else {
      // A third peer, on yjs only, writes nested types into the current doc's maps.
      static const char* kNested[] = {
          "const n = new Y.Map(); doc.getMap('m1').set('k1', n); n.set('x', 1);",
          "const v = doc.getMap('m1').get('k1'); if (v instanceof Y.Map) v.set('y', 'two');",
          "const a = new Y.Array(); doc.getMap('m2').set('k2', a); a.insert(0, [1, 2, 3]);",
          "const v = doc.getMap('m2').get('k2'); if (v instanceof Y.Array && v.length > 0) v.delete(0, 1);",
          "const v = doc.getMap('m2').get('k2'); if (v instanceof Y.Array) v.insert(v.length, ['e']);",
          "doc.getMap('m1').set('k3', new Y.Text('abc'));",
          "const t = doc.getMap('m1').get('k3'); if (t instanceof Y.Text) t.insert(1, 'zz');",
          "doc.getMap('m3').set('k0', new Y.XmlFragment());",
      };
      ASSERT_EQ(node.ask("use " + current), "ok");
      // y first receives the whole current document, so that scripts which look up an existing
      // nested value can find it.
      std::string whole = node.ask("update");
      std::string sv = node.ask("sv");
      ASSERT_EQ(node.ask("use y"), "ok");
      ASSERT_EQ(node.ask("apply " + whole), "ok");
      ASSERT_EQ(node.ask(std::string("js ") + kNested[pick(std::size(kNested))]), "ok");
      // Encoded against the state vector taken before the edit. y keeps what it saw in earlier
      // rounds, so the result can also carry changes from the other document.
      std::string upd = node.ask("update " + sv);
      // Node must return to the shared document before both applies the update, or the two sides
      // would apply it to different documents.
      ASSERT_EQ(node.ask("use " + current), "ok");
      both("apply " + upd);
    }
    if (::testing::Test::HasFatalFailure()) return;
    // Checks the full state at steps 9, 19, 29 and so on, but skips it while a transaction is
    // open, when these commands would be refused.
    if (!in_txn && i % 10 == 9) {
      both("update");
      both("sv");
      for (const char* m : maps) both(std::string("dump ") + m);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(RandomTimeline, UndoRedoWithRemotePeerEqualsYjs) {
  // A failure message names the seed of its own timeline. Setting YDOC_SEED to that number makes
  // it the first of the 40 runs, since run k uses seed + k.
  std::uint64_t seed = std::getenv("YDOC_SEED") ? std::strtoull(std::getenv("YDOC_SEED"), nullptr, 10) : std::random_device{}();
  std::cout << "timeline seed " << seed << std::endl;
  RecordProperty("seed", std::to_string(seed));
  for (std::uint64_t k = 0; k < 40; ++k) {
    timeline(seed + k, 150);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace ydoc_test
