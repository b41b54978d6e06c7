// The keys a root map's commits changed: local, remote, undo and redo commits, nested changes
// counted for their top-level key, and the limits of what is remembered.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ydoc/ydoc.h"

namespace {

using Keys = std::optional<std::vector<std::string>>;
std::vector<uint8_t> bytes(uint8_t b) { return {b, b}; }

TEST(ChangedKeysTest, EachKindOfCommitReportsItsKeys) {
  ydoc::Doc doc(ydoc::DocOptions{.client_id = 1});
  auto a = doc.get_or_insert_map("a");
  auto b = doc.get_or_insert_map("b");
  ydoc::UndoManager um(doc, a);
  EXPECT_EQ(a.changed_keys_since(0), Keys(std::vector<std::string>{}));  // nothing yet
  {
    auto t = doc.transact_mut();
    t.insert(a, "k2", bytes(2));
    t.insert(a, "k1", bytes(1));
    t.insert(a, "k1", bytes(3));  // twice in one commit: once
    t.insert(b, "x", bytes(4));
  }
  EXPECT_EQ(a.changed_keys_since(0), Keys({{"k1", "k2"}}));
  EXPECT_EQ(b.changed_keys_since(0), Keys({{"x"}}));
  um.stop_capturing();
  { doc.transact_mut().remove(a, "k2"); }
  EXPECT_EQ(a.changed_keys_since(1), Keys({{"k2"}}));
  EXPECT_EQ(a.changed_keys_since(0), Keys({{"k1", "k2"}}));
  EXPECT_EQ(a.changed_keys_since(2), Keys(std::vector<std::string>{}));
  EXPECT_EQ(a.changed_keys_since(3), std::nullopt);  // a count never seen

  um.stop_capturing();
  ASSERT_TRUE(um.undo());  // brings k2 back
  EXPECT_EQ(a.changed_keys_since(2), Keys({{"k2"}}));
  ASSERT_TRUE(um.redo());
  EXPECT_EQ(a.changed_keys_since(3), Keys({{"k2"}}));

  // A remote update: the receiving document reports the sender's keys.
  ydoc::Doc peer(ydoc::DocOptions{.client_id = 2});
  ASSERT_TRUE(peer.apply_update(doc.encode_state_as_update()));
  auto pa = *peer.get_map("a");
  const uint64_t seen = pa.change_count();
  { doc.transact_mut().insert(a, "k9", bytes(9)); }
  ASSERT_TRUE(peer.apply_update(doc.encode_state_as_update(peer.state_vector())));
  EXPECT_EQ(pa.change_count(), seen + 1);
  EXPECT_EQ(pa.changed_keys_since(seen), Keys({{"k9"}}));
}

TEST(ChangedKeysTest, OldCountsAreForgotten) {
  ydoc::Doc doc(ydoc::DocOptions{.client_id = 1});
  auto a = doc.get_or_insert_map("a");
  for (int i = 0; i < 70; ++i) doc.transact_mut().insert(a, "k" + std::to_string(i), bytes(1));
  EXPECT_EQ(a.changed_keys_since(0), std::nullopt);
  EXPECT_EQ(a.changed_keys_since(5), std::nullopt);
  ASSERT_TRUE(a.changed_keys_since(6));  // the 64 newest commits are kept
  EXPECT_EQ(a.changed_keys_since(6)->size(), 64u);
  auto last = a.changed_keys_since(68);
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, (std::vector<std::string>{"k68", "k69"}));
}

TEST(ChangedKeysTest, ALimitAndAVeryWideCommitGiveNone) {
  ydoc::Doc doc(ydoc::DocOptions{.client_id = 1});
  auto a = doc.get_or_insert_map("a");
  {
    auto t = doc.transact_mut();
    for (int i = 0; i < 3; ++i) t.insert(a, "k" + std::to_string(i), bytes(1));
  }
  doc.transact_mut().insert(a, "k9", bytes(2));
  struct Case {
    uint64_t since;
    size_t limit;
    Keys want;
  } cases[] = {
      {0, 4, Keys({{"k0", "k1", "k2", "k9"}})},  // the limit itself is allowed
      {0, 3, std::nullopt},
      {1, 1, Keys({{"k9"}})},
      {1, 0, std::nullopt},
      {2, 0, Keys(std::vector<std::string>{})},  // nothing changed since
  };
  for (const auto& c : cases) EXPECT_EQ(a.changed_keys_since(c.since, c.limit), c.want) << c.since << " " << c.limit;

  // A commit wider than what is remembered key by key is read whole: a room's first state.
  const uint64_t before = a.change_count();
  {
    auto t = doc.transact_mut();
    for (int i = 0; i < 5000; ++i) t.insert(a, "w" + std::to_string(i), bytes(3));
  }
  EXPECT_EQ(a.changed_keys_since(before), std::nullopt);
  doc.transact_mut().insert(a, "k1", bytes(4));
  EXPECT_EQ(a.changed_keys_since(before + 1), Keys({{"k1"}}));  // later commits are known again
}

}  // namespace
