// Random undo/redo timelines with a second, remote peer: every answer of the
// command language (including encoded updates) must equal yjs's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tests/ydoc/peer_process.h"
#include "tests/ydoc/script.h"

namespace ydoc_test {
namespace {

void timeline(std::uint64_t seed, int steps) {
  std::mt19937_64 rng(seed);
  auto pick = [&](std::uint64_t n) { return rng() % n; };
  Script cpp;
  auto& node = node_peer();
  std::vector<std::string> log;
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
  both("doc b 7");
  both(pick(2) ? "doc a 3" : "doc a 3 nogc");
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
    } else {
      current = current == "a" ? "b" : "a";
      both("use " + current);
    }
    if (::testing::Test::HasFatalFailure()) return;
    if (!in_txn && i % 10 == 9) {
      both("update");
      both("sv");
      for (const char* m : maps) both(std::string("dump ") + m);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(RandomTimeline, UndoRedoWithRemotePeerEqualsYjs) {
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
