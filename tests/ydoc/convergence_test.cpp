// Five peers, three here and two on yjs, make random sets and deletes over
// several maps.  Updates travel in random order, some twice, some never (a
// state-vector resync repairs those).  All peers must end equal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tests/ydoc/peer_process.h"
#include "tests/ydoc/script.h"

namespace ydoc_test {
namespace {

// One simulated peer. Several share one interpreter, reached through ask, so run selects the
// peer's document by name before each command.
struct Peer {
  std::string name;
  std::function<std::string(const std::string&)> ask;
  // An empty state vector, so the first update a peer sends holds its whole document.
  std::string last_sent = "00";

  std::string run(const std::string& line) {
    EXPECT_EQ(ask("use " + name), "ok");
    return ask(line);
  }
};

struct Message {
  std::size_t to;
  std::string update;
};

// To replay a failing round, set YDOC_SEED to the seed it printed; that round then runs first.
std::uint64_t base_seed() {
  if (const char* s = std::getenv("YDOC_SEED")) return std::strtoull(s, nullptr, 10);
  return std::random_device{}();
}

void run_round(std::uint64_t seed, int steps) {
  std::cout << "convergence seed " << seed << std::endl;
  std::mt19937_64 rng(seed);
  Script cpp;
  auto& node = node_peer();
  std::vector<Peer> peers;
  for (int i = 0; i < 5; ++i) {
    bool on_node = i % 2 == 1;  // peers 1 and 3 run on yjs
    // Rounds use consecutive seeds, so the suffix keeps names apart if the yjs process outlives a
    // round. Seed 12345 gives c0_345, y1_345, c2_345 and so on.
    std::string name = (on_node ? "y" : "c") + std::to_string(i) + "_" + std::to_string(seed % 1000);
    Peer p;
    p.name = name;
    if (on_node) p.ask = [&node](const std::string& l) { return node.ask(l); };
    else p.ask = [&cpp](const std::string& l) { return cpp.run(l); };
    EXPECT_EQ(p.ask("doc " + name + " " + std::to_string(100 + i)), "ok");
    peers.push_back(std::move(p));
  }
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  const char* maps[] = {"strokes_map", "piano_stamps_map", "room_metadata"};
  std::vector<Message> net;

  // 25% deletes, then 30% of the remaining 75% (22.5%) text, and the other 52.5% one to four
  // bytes. Only 8 keys in 3 maps means peers often write the same slot concurrently.
  auto random_op = [&](Peer& p) {
    std::string map = maps[pick(3)];
    std::string key = "k" + std::to_string(pick(8));
    if (chance(25)) return p.run("del " + map + " " + key);
    if (chance(30)) return p.run("set " + map + " " + key + " text \"t" + std::to_string(rng() % 1000) + "\"");
    std::string hex;
    for (std::size_t i = 0, n = 1 + pick(4); i < n; ++i) {
      static const char* d = "0123456789abcdef";
      hex += d[pick(16)];
      hex += d[pick(16)];
    }
    return p.run("set " + map + " " + key + " bytes " + hex);
  };

  for (int step = 0; step < steps; ++step) {
    if (!net.empty() && chance(55)) {
      std::size_t i = pick(net.size());
      Message m = net[i];
      if (!chance(15)) net.erase(net.begin() + static_cast<std::ptrdiff_t>(i));  // else delivered again later
      // Independent of the draw above: a message that was kept merely misses this delivery, while
      // one already erased is lost for good, about 8.5% of picks (0.85 × 0.10).
      if (chance(10)) continue;                                                   // dropped
      ASSERT_EQ(peers[m.to].run("apply " + m.update), "ok") << "seed " << seed;
      continue;
    }
    Peer& p = peers[pick(peers.size())];
    if (chance(30)) {
      ASSERT_EQ(p.run("begin"), "ok");
      for (std::size_t n = 1 + pick(3); n > 0; --n) ASSERT_EQ(random_op(p), "ok");
      ASSERT_EQ(p.run("commit"), "ok");
    } else {
      ASSERT_EQ(random_op(p), "ok") << "seed " << seed;
    }
    // Sends what was added since the last send, including structs received from others meanwhile.
    // The state vector is read afterwards to mark where the next update starts.
    std::string update = p.run("update " + p.last_sent);
    p.last_sent = p.run("sv");
    std::size_t from = static_cast<std::size_t>(&p - peers.data());
    for (std::size_t to = 0; to < peers.size(); ++to)
      if (to != from) net.push_back({to, update});
  }
  // Every message is erased before the drop check, so this drain ends.
  while (!net.empty()) {
    std::size_t i = pick(net.size());
    Message m = net[i];
    net.erase(net.begin() + static_cast<std::ptrdiff_t>(i));
    if (chance(10)) continue;
    ASSERT_EQ(peers[m.to].run("apply " + m.update), "ok") << "seed " << seed;
  }
  // Resync: every peer sends each other peer what that peer's state vector lacks.
  for (auto& a : peers) {
    // One pass is enough: no new edits happen, and each peer hears from all four others directly.
    for (auto& b : peers) {
      if (&a == &b) continue;
      std::string sv = b.run("sv");
      ASSERT_EQ(b.run("apply " + a.run("update " + sv)), "ok") << "seed " << seed;
    }
  }
  // cpp.doc gives null for the yjs peers, so only the local ones are checked for structs still
  // waiting.
  for (auto& p : peers)
    if (ydoc::Doc* d = cpp.doc(p.name)) EXPECT_FALSE(d->has_pending()) << p.name << " seed " << seed;
  std::string sv0 = peers[0].run("sv");
  for (auto& p : peers) EXPECT_EQ(p.run("sv"), sv0) << p.name << " seed " << seed;
  // State vectors count insertions, not deletions, so the contents are compared as well. Peer 0 is
  // local, which makes this a check against yjs too.
  for (const char* m : maps) {
    std::string d0 = peers[0].run(std::string("dump ") + m);
    for (auto& p : peers) EXPECT_EQ(p.run(std::string("dump ") + m), d0) << p.name << " " << m << " seed " << seed;
  }
}

TEST(Convergence, FivePeersRandomDelivery) {
  std::uint64_t seed = base_seed();
  RecordProperty("seed", std::to_string(seed));
  for (std::uint64_t round = 0; round < 4; ++round) {
    run_round(seed + round, 400);
    // A failed ASSERT only returns from run_round, so the loop has to stop itself.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace ydoc_test
