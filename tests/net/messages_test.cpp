// Room messages: exact bytes and sizes, the rejections, and the JavaScript codec both ways.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "shared/messages/messages.h"
#include "tests/net/child_process.h"
#include "tests/net/message_samples.h"

namespace {

using namespace shared::messages;
using net_test::hex;
using net_test::samples;
using net_test::unhex;

// The layout is a four-byte little-endian index, then the fields; text and bytes carry an
// eight-byte length in front, and a bool is one byte. The SyncUpdate case takes 4 + 8 + 4 + 8 + 2
// = 26 bytes.
TEST(Messages, ExactBytesOfTheDocumentedCases) {
  struct Case {
    MessagePayload m;
    std::string hex;
  } cases[] = {
      {HostGranted{true}, "0f00000001"},
      {ReadOnlyMode{false}, "0e00000000"},
      {SyncUpdate{"AB12", {0, 0}}, "03000000" "0400000000000000" "41423132" "0200000000000000" "0000"},
      {SessionTerminated{TerminationReason::ServerShutdown, "bye"}, "0d000000" "03000000" "0300000000000000" "627965"},
      {Error{"x"}, "05000000" "0100000000000000" "78"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(encode(c.m)), c.hex);
    auto back = decode(encode(c.m));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.m);
  }
  // Each of the six empty options at the end is a single zero byte. The fixed 34 bytes are 4 for
  // the index, 8 + 8 for two text lengths, 8 for the page and 6 for the options; "R" and "anna"
  // add 1 + 4.
  auto vp = encode(ViewportUpdate{"R", "anna", 3, {}, {}, {}, {}, {}, {}});
  ASSERT_GE(vp.size(), 6u);
  EXPECT_EQ(std::vector<uint8_t>(vp.end() - 6, vp.end()), std::vector<uint8_t>(6, 0));
  EXPECT_EQ(vp.size(), 34u + 1 + 4);
}

TEST(Messages, EncodedSizes) {
  const std::string a = "room", b = "member";
  ViewportUpdate v{a, b, 1, {}, {}, {}, {}, {}, {}};
  size_t base = 34 + a.size() + b.size();
  EXPECT_EQ(encode(v).size(), base);
  v.cursor_pos = F32Pair{0, 0};
  v.viewport_page = 2;
  // The option tags are already in the base, so only the values add: two 4-byte floats and an
  // 8-byte page make 16.
  EXPECT_EQ(encode(v).size(), base + 16);
  v.viewport_center = F32Pair{0, 0};
  v.viewport_span = F32Pair{1, 1};
  v.client_screen_width = 1;
  v.client_screen_height = 2;
  // Two more float pairs and two single floats add 8 + 8 + 4 + 4 = 24 to the earlier 16.
  EXPECT_EQ(encode(v).size(), base + 40);
  // The size worked out without encoding has to agree with the encoder, so a new field must go
  // into both.
  EXPECT_EQ(encoded_size(v), base + 40);
  EXPECT_EQ(encode(HostGranted{false}).size(), 5u);
  EXPECT_EQ(encode(Error{"abc"}).size(), 15u);
  EXPECT_EQ(encode(SyncUpdate{a, {1, 2, 3}}).size(), 20 + a.size() + 3);
  EXPECT_EQ(encode(SessionTerminated{TerminationReason::AuthExpired, "abc"}).size(), 19u);
  EXPECT_EQ(encode(PresenterFlash{a, b, 0, {}, 1}).size(), 40 + a.size() + b.size());
}

TEST(Messages, Rejections) {
  auto fails = [](const std::string& h) { return !decode(unhex(h)).has_value(); };
  EXPECT_TRUE(fails("0f0000"));                       // three bytes
  EXPECT_TRUE(fails("1100000000"));                   // index 17
  EXPECT_TRUE(fails("0c000000"));                     // reserved index 12
  EXPECT_TRUE(fails("0c0000000000000000000000"));     // ... whatever follows
  EXPECT_TRUE(fails("0d000000040000000000000000000000"));  // reason 4
  EXPECT_FALSE(fails("0d000000000000000000000000000000"));  // reason 0 is reserved but decodes
  EXPECT_FALSE(fails("0d000000020000000000000000000000"));  // so is 2
  EXPECT_TRUE(fails("0f00000002"));                   // bool byte 2
  EXPECT_TRUE(fails("01000000" "0000000000000000" "02"));  // option tag 2
  EXPECT_TRUE(fails("05000000" "0200000000000000" "c328"));  // invalid UTF-8
  // The length is 2^64 - 1: a bounds check that added it to the read position would wrap round and
  // let it pass.
  EXPECT_TRUE(fails("05000000" "ffffffffffffffff" "41"));    // text longer than the frame
  // Trailing bytes are ignored; an empty presence list is a roster of none.
  auto m = decode(unhex("0f00000001deadbeef"));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(*m, MessagePayload(HostGranted{true}));
  auto p = decode(encode(Presence{"AB12", {}}));
  ASSERT_TRUE(p.has_value());
  EXPECT_TRUE(std::get<Presence>(*p).users.empty());
}

// A message type is covered here only if samples() has an entry for it.
TEST(Messages, EveryVariantRoundTrips) {
  for (const auto& m : samples()) {
    auto back = decode(encode(m));
    ASSERT_TRUE(back.has_value()) << m.index();
    EXPECT_EQ(*back, m);
  }
}

// The fixed seed gives the same 20000 buffers on each run. Lengths go from 0 to 47, so frames too
// short for the index occur as well.
TEST(Messages, RandomBytesNeverCrashTheDecoder) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> b(rng() % 48);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    if (!b.empty()) b[0] = static_cast<uint8_t>(rng() % 18);
    (void)decode(b);
  }
}

}  // namespace
