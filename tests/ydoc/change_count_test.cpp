// The per-root-map change count: every commit that changes a map bumps it once, whatever its
// source; reads and commits that change nothing leave it alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ydoc/ydoc.h"

namespace {

std::vector<uint8_t> bytes(uint8_t b) { return {b, b}; }

TEST(ChangeCountTest, EveryKindOfCommitBumpsOnlyItsMaps) {
  ydoc::Doc doc(ydoc::DocOptions{.client_id = 1});
  auto a = doc.get_or_insert_map("a");
  auto b = doc.get_or_insert_map("b");
  ydoc::UndoManager um(doc, a);
  EXPECT_EQ(a.change_count(), 0u);

  {
    auto t = doc.transact_mut();
    t.insert(a, "k1", bytes(1));
    t.insert(a, "k2", bytes(2));  // one commit, one bump
  }
  EXPECT_EQ(a.change_count(), 1u);
  EXPECT_EQ(b.change_count(), 0u);

  { auto r = doc.transact(); }  // a read changes nothing
  { auto t = doc.transact_mut(); }  // nor does an empty write
  EXPECT_EQ(a.change_count(), 1u);

  { doc.transact_mut().remove(a, "k1"); }
  EXPECT_EQ(a.change_count(), 2u);
  { doc.transact_mut().insert(b, "x", bytes(3)); }
  EXPECT_EQ(a.change_count(), 2u);
  EXPECT_EQ(b.change_count(), 1u);

  um.stop_capturing();
  ASSERT_TRUE(um.undo());
  EXPECT_EQ(a.change_count(), 3u);
  ASSERT_TRUE(um.redo());
  EXPECT_EQ(a.change_count(), 4u);

  // A remote update, and a map that first arrives in one.
  ydoc::Doc peer(ydoc::DocOptions{.client_id = 2});
  auto pa = peer.get_or_insert_map("a");
  auto pc = peer.get_or_insert_map("c");
  {
    auto t = peer.transact_mut();
    t.insert(pa, "p", bytes(4));
    t.insert(pc, "q", bytes(5));
  }
  ASSERT_TRUE(doc.apply_update(peer.encode_state_as_update()));
  EXPECT_EQ(a.change_count(), 5u);
  auto c = doc.get_map("c");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->change_count(), 1u);
  // The same update again changes nothing.
  ASSERT_TRUE(doc.apply_update(peer.encode_state_as_update()));
  EXPECT_EQ(a.change_count(), 5u);
  EXPECT_EQ(ydoc::MapRef{}.change_count(), 0u);
}

TEST(ChangeCountTest, DocumentsHaveDistinctIdentities) {
  auto first = std::make_unique<ydoc::Doc>();
  const auto id = first->instance_id();
  first.reset();
  ydoc::Doc second;  // may reuse the address, never the identity
  EXPECT_NE(second.instance_id(), id);
  EXPECT_NE(second.instance_id(), 0u);
}

}  // namespace
