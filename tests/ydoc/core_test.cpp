// Document, map and transaction behaviour of the store on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ydoc/script.h"
#include "ydoc/ydoc.h"

namespace ydoc_test {
namespace {

using ydoc::Bytes;
using ydoc::Doc;
using ydoc::DocOptions;

// Takes ints so that tests can write plain literals; each is narrowed to its low eight bits, so
// keep them within 0 to 255.
Bytes bytes(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

TEST(Doc, ExampleUpdateAndStateVector) {
  Doc d(DocOptions{1, true});
  auto m = d.get_or_insert_map("piano_stamps_map");
  {
    // The inner block destroys the write transaction, so the encodings below describe a finished
    // one.
    auto t = d.transact_mut();
    t.insert(m, "k", bytes({1, 2, 3}));
  }
  Bytes update = d.encode_state_as_update();
  EXPECT_EQ(update.size(), 30u);
  // The 60 hex digits here are the 30 bytes counted in the check above. They pin the exact
  // encoding, so a change in struct layout shows up even if a round trip would still work.
  EXPECT_EQ(to_hex(update), "010101002301107069616e6f5f7374616d70735f6d6170016b0301020300");
  EXPECT_EQ(to_hex(d.encode_state_vector()), "010101");
}

TEST(Doc, DefaultsAndEmptyUpdate) {
  Doc a, b;
  EXPECT_TRUE(a.gc());
  // The client id picked by default has to fit in 32 bits.
  EXPECT_LE(a.client_id(), 0xffffffffu);
  EXPECT_EQ(to_hex(a.encode_state_as_update()), "0000");
  EXPECT_EQ(to_hex(a.encode_state_vector()), "00");
  // Two zero bytes are what an empty document encodes to, as shown above. Applying them must
  // succeed and leave the document empty.
  EXPECT_TRUE(a.apply_update(bytes({0, 0})).ok());
  EXPECT_EQ(to_hex(a.encode_state_as_update()), "0000");
}

TEST(Doc, RootLookupWithoutCreating) {
  Doc d(DocOptions{1, true});
  // A missed lookup must not create the root as a side effect, which is why root_names is checked
  // straight after.
  EXPECT_FALSE(d.get_map("strokes_map").has_value());
  EXPECT_TRUE(d.root_names().empty());
  auto m = d.get_or_insert_map("strokes_map");
  ASSERT_TRUE(d.get_map("strokes_map").has_value());
  // Asking again gives a handle equal to the first one, not a second map under the same name.
  EXPECT_EQ(*d.get_map("strokes_map"), m);
  EXPECT_EQ(m.name(), "strokes_map");

  // A root that only arrives through an update is found too.
  Doc other(DocOptions{2, true});
  {
    auto t = other.transact_mut();
    t.insert_text(other.get_or_insert_map("room_metadata"), "room_name", "Trio");
  }
  ASSERT_TRUE(d.apply_update(other.encode_state_as_update()).ok());
  auto meta = d.get_map("room_metadata");
  ASSERT_TRUE(meta.has_value());
  auto t = d.transact();
  auto v = t.get(*meta, "room_name");
  ASSERT_TRUE(v.has_value());
  EXPECT_TRUE(v->is_text());
  EXPECT_EQ(v->text, "Trio");
}

// A writer shuts out other writers and all readers, while readers only shut out writers. The
// refusal takes three forms: transact_mut throws, the try_ calls return an empty optional, and
// Doc::apply_update reports an error code.
TEST(Transactions, OneWriterAtATime) {
  Doc d(DocOptions{1, true});
  {
    auto w = d.transact_mut();
    EXPECT_THROW(d.transact_mut(), ydoc::TransactionError);
    EXPECT_FALSE(d.try_transact_mut().has_value());
    EXPECT_FALSE(d.try_transact().has_value());
    EXPECT_EQ(d.apply_update(bytes({0, 0})).code(), ydoc::Errc::transaction_open);
  }
  {
    auto r1 = d.transact();
    auto r2 = d.transact();  // readers share
    EXPECT_FALSE(d.try_transact_mut().has_value());
  }
  auto w = d.try_transact_mut();
  EXPECT_TRUE(w.has_value());
  // commit ends the transaction although w itself is still alive, so the next line can open
  // another writer.
  w->commit();
  EXPECT_TRUE(d.try_transact_mut().has_value());
}

TEST(Maps, InsertReplaceRemoveAndKinds) {
  Doc d(DocOptions{1, true});
  auto m = d.get_or_insert_map("m");
  // Every read in this test goes through the same open transaction as the writes, so it also
  // checks that a transaction sees its own changes before commit.
  auto t = d.transact_mut();
  t.insert(m, "b", bytes({9}));
  t.insert_text(m, "a", "text");
  t.insert(m, "c", bytes({}));
  t.insert(m, "b", bytes({1, 2}));  // replaces
  // Four writes but three entries, because the second write to "b" takes the place of the first.
  EXPECT_EQ(t.len(m), 3u);
  auto b = t.get(m, "b");
  ASSERT_TRUE(b && b->is_bytes());
  EXPECT_EQ(Bytes(b->bytes.begin(), b->bytes.end()), bytes({1, 2}));
  auto a = t.get(m, "a");
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE(a->is_bytes());
  EXPECT_EQ(a->kind, ydoc::ValueKind::text);
  EXPECT_TRUE(t.get(m, "c")->is_bytes());
  // An empty byte value is still an entry of kind bytes; it must not be confused with a missing
  // key.
  EXPECT_TRUE(t.get(m, "c")->bytes.empty());

  std::vector<std::string> order;
  t.for_each(m, [&](std::string_view k, const ydoc::ValueView&) { order.emplace_back(k); });
  // The keys were written in the order b, a, c but are visited sorted.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  // In JSON a byte value becomes an object with its hex under "bin", so the bytes 1 and 2 read as
  // 0102, while text stays a plain string.
  EXPECT_EQ(t.to_json(m), R"({"a":"text","b":{"bin":"0102"},"c":{"bin":""}})");

  EXPECT_TRUE(t.remove(m, "a"));
  // The result tells whether there was a live entry to remove, so a second removal and a key that
  // was never set both give false.
  EXPECT_FALSE(t.remove(m, "a"));
  EXPECT_FALSE(t.remove(m, "never"));
  EXPECT_FALSE(t.contains(m, "a"));
  EXPECT_FALSE(t.get(m, "a").has_value());
  EXPECT_EQ(t.keys(m), (std::vector<std::string>{"b", "c"}));
}

TEST(Maps, OtherValueKindsAreNotBytes) {
  // Client 9 sets "n" in "m" to the number 5 (ContentAny), as a yjs peer would.
  Doc d(DocOptions{3, true});
  // The adjacent literals join into one hex string. The split sets off the names: 6d is the letter
  // m, and 016e is a length of one followed by the letter n.
  ASSERT_TRUE(d.apply_update(from_hex("01010900280101" "6d" "016e" "01" "7d05" "00")).ok());
  auto m = d.get_map("m");
  ASSERT_TRUE(m.has_value());
  auto t = d.transact();
  auto v = t.get(*m, "n");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->kind, ydoc::ValueKind::any);
  EXPECT_FALSE(v->is_bytes());
  EXPECT_EQ(v->to_json(), "5");
}

TEST(Updates, ApplyInsideOpenTransactionAndBothWays) {
  Doc a(DocOptions{1, true}), b(DocOptions{2, true});
  auto ma = a.get_or_insert_map("m");
  {
    auto t = a.transact_mut();
    t.insert(ma, "k", bytes({1}));
  }
  {
    auto t = b.transact_mut();
    // Applying through the open transaction works, whereas Doc::apply_update would answer
    // transaction_open at this point.
    ASSERT_TRUE(t.apply_update(a.encode_state_as_update()).ok());
    t.insert(b.get_or_insert_map("m"), "j", bytes({2}));
  }
  // Passing a's state vector leaves out what a already holds, so this update brings over only b's
  // own insert.
  ASSERT_TRUE(a.apply_update(b.encode_state_as_update(a.state_vector())).ok());
  EXPECT_EQ(a.transact().to_json(ma), b.transact().to_json(*b.get_map("m")));
  EXPECT_EQ(a.state_vector(), b.state_vector());
  // b made a single insert as client 2, so the clock known for that client is 1.
  EXPECT_EQ(a.state_vector().get(2), 1u);
}

TEST(Updates, OutOfOrderWaitsAsPending) {
  Doc src(DocOptions{1, true});
  auto m = src.get_or_insert_map("m");
  {
    auto t = src.transact_mut();
    t.insert(m, "k", bytes({1}));
  }
  // Taken after the first insert, so an update encoded since this point starts with a gap for a
  // receiver that lacks that insert.
  auto sv1 = src.state_vector();
  {
    auto t = src.transact_mut();
    t.insert(m, "k", bytes({2}));
    t.remove(m, "k");
  }
  Bytes second = src.encode_state_as_update(sv1);
  Doc dst(DocOptions{3, true});
  // An update that cannot be integrated yet is not an error. It is kept aside, and the state
  // vector stays empty because nothing has entered the document.
  ASSERT_TRUE(dst.apply_update(second).ok());
  EXPECT_TRUE(dst.has_pending());
  EXPECT_TRUE(dst.state_vector().empty());
  // The full update brings the missing first insert, after which the waiting part is resolved and
  // both documents encode to the same bytes.
  ASSERT_TRUE(dst.apply_update(src.encode_state_as_update()).ok());
  EXPECT_FALSE(dst.has_pending());
  EXPECT_EQ(dst.state_vector(), src.state_vector());
  EXPECT_EQ(dst.encode_state_as_update(), src.encode_state_as_update());
}

TEST(Updates, DeleteSetAheadOfStateWaits) {
  Doc src(DocOptions{1, true});
  auto m = src.get_or_insert_map("m");
  {
    auto t = src.transact_mut();
    t.insert(m, "k", bytes({1}));
  }
  auto sv = src.state_vector();
  Bytes insert = src.encode_state_as_update();
  {
    auto t = src.transact_mut();
    t.remove(m, "k");
  }
  Bytes removal = src.encode_state_as_update(sv);  // no structs, only the deletion
  Doc dst(DocOptions{2, true});
  // The deletion names an item of client 1 that dst has not received, so it has to be remembered
  // until that item arrives.
  ASSERT_TRUE(dst.apply_update(removal).ok());
  EXPECT_TRUE(dst.has_pending());
  ASSERT_TRUE(dst.apply_update(insert).ok());
  EXPECT_FALSE(dst.has_pending());
  // If the early deletion were lost, the insert applied after it would make "k" visible again.
  EXPECT_FALSE(dst.transact().contains(*dst.get_map("m"), "k"));
}

TEST(Gc, ReplacedValuesAreDroppedOnlyWithGc) {
  for (bool gc : {true, false}) {
    Doc d(DocOptions{1, gc});
    auto m = d.get_or_insert_map("m");
    for (int i = 0; i < 3; ++i) {
      auto t = d.transact_mut();
      // Each round writes 100 bytes in its own transaction. With collection only the last 100
      // remain, leaving under 50 for names and framing; without it the three payloads alone make
      // 300.
      t.insert(m, "k", Bytes(100, static_cast<std::uint8_t>(i)));
    }
    std::size_t size = d.encode_state_as_update().size();
    if (gc) EXPECT_LT(size, 150u) << "old values should be gone";
    else EXPECT_GT(size, 300u) << "old values should stay";
  }
}

TEST(Numbers, RoundTripThroughAnUpdateAndAreNotText) {
  Doc a(DocOptions{1});
  auto m = a.get_or_insert_map("meta");
  // The values cover fractions, a whole number, a negative, a very large one and 2 to the power
  // 32, which is one past the unsigned 32-bit range.
  const double values[] = {0.4, 0.5, 3.0, -2.5, 1e300, 4294967296.0};
  {
    auto t = a.transact_mut();
    for (size_t i = 0; i < std::size(values); ++i) t.insert_number(m, "n" + std::to_string(i), values[i]);
    t.insert_text(m, "s", "0.4");
  }
  Doc b(DocOptions{2});
  ASSERT_TRUE(b.apply_update(a.encode_state_as_update()));
  auto mb = b.get_map("meta");
  ASSERT_TRUE(mb);
  auto t = b.transact();
  for (size_t i = 0; i < std::size(values); ++i) {
    auto v = t.get(*mb, "n" + std::to_string(i));
    ASSERT_TRUE(v && v->is_number()) << i;
    EXPECT_FALSE(v->is_text());
    // Compared for exact equality, so narrowing 0.4 to a float on the way would fail here.
    EXPECT_EQ(*v->number, values[i]);
  }
  auto s = t.get(*mb, "s");
  ASSERT_TRUE(s);
  // Text that looks like a number must keep its kind and not be parsed.
  EXPECT_FALSE(s->is_number());
}

}  // namespace
}  // namespace ydoc_test

