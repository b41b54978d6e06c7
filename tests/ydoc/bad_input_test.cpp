// Truncated, garbage and hostile updates: each is refused and leaves the document as it was.
#include <gtest/gtest.h>

#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "tests/ydoc/script.h"
#include "ydoc/ydoc.h"

namespace ydoc_test {
namespace {

using ydoc::Bytes;
using ydoc::Doc;
using ydoc::DocOptions;

// Builds hex for a variable-length integer, the low 7 bits first, with the high bit set on each
// byte but the last. For 300: 300 & 0x7f is 0x2c, stored as 0xac, and 300 >> 7 leaves 2, giving
// "ac02". Zero skips the loop and still yields one byte, "00".
std::string varuint(std::uint64_t v) {
  Bytes b;
  while (v > 0x7f) {
    b.push_back(static_cast<std::uint8_t>(0x80 | (v & 0x7f)));
    v >>= 7;
  }
  b.push_back(static_cast<std::uint8_t>(v));
  return to_hex(b);
}

// Client 1 holds m.k = aa at (1,0) and n.j = bb at (1,1).
Doc base_doc() {
  Doc d(DocOptions{1, true});
  auto t = d.transact_mut();
  t.insert(d.get_or_insert_map("m"), "k", Bytes{0xaa});
  t.insert(d.get_or_insert_map("n"), "j", Bytes{0xbb});
  return d;
}

// What a refused update must leave alone. The pending flag is compared too, so an update that is
// set aside instead of refused counts as a change.
struct Snapshot {
  Bytes update, sv;
  bool pending;
  std::vector<std::string> roots;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const Doc& d) { return {d.encode_state_as_update(), d.encode_state_vector(), d.has_pending(), d.root_names()}; }

// The snapshot is taken here, not by the caller, so one document can go through many bad updates
// in a row and each is held against the state just before it.
void expect_refused(Doc& d, const Bytes& update, const std::string& what) {
  Snapshot before = snapshot(d);
  ydoc::Status st = d.apply_update(update);
  EXPECT_FALSE(st.ok()) << what;
  EXPECT_TRUE(snapshot(d) == before) << what << " changed the document";
}

struct Hostile {
  const char* name;
  std::string hex;
  ydoc::Errc code;
};

// 2^53 - 1 is the largest integer a JavaScript number holds with all smaller ones exact, and
// kBeyond is the first past it. Both must stay above kHostile: globals in one file are initialised
// in order of definition, and the table's rows concatenate these strings.
const std::string kMax = varuint((std::uint64_t{1} << 53) - 1);
const std::string kBeyond = varuint(std::uint64_t{1} << 53);

// Each row pins the exact error code, so a refusal for the wrong reason also fails. Adjacent
// literals join before + applies, which is why a row can be split into readable pieces and still
// take kMax or kBeyond in the middle.
const Hostile kHostile[] = {
    {"huge_client_count", "ffffffff0f", ydoc::Errc::unexpected_end},
    {"huge_struct_count", "01ffffffff0f0100", ydoc::Errc::unexpected_end},
    {"huge_delete_count", "0001" "01" "ffffffff0f", ydoc::Errc::unexpected_end},
    {"huge_string_length", "010105002301ffffffff0f", ydoc::Errc::unexpected_end},
    {"huge_any_array", "01010500280101" "6d" "016b" "ffffffff0f", ydoc::Errc::unexpected_end},
    {"varuint_too_long", "01ffffffffffffffffffff01", ydoc::Errc::out_of_range},
    {"unknown_content_kind", "010105000b" "0101" "6d" "016b" "00", ydoc::Errc::malformed},
    {"unknown_type_ref", "01010500270101" "6d" "016b" "09" "00", ydoc::Errc::malformed},
    {"unknown_any_tag", "01010500280101" "6d" "016b" "01" "10" "00", ydoc::Errc::malformed},
    {"gc_of_length_zero", "010105000000" "00", ydoc::Errc::malformed},
    {"empty_any_content", "01010500280101" "6d" "016b" "00" "00", ydoc::Errc::malformed},
    {"origin_is_itself", "01010500830500" "01aa" "00", ydoc::Errc::bad_reference},
    {"right_origin_is_itself", "01010500430500" "01aa" "00", ydoc::Errc::bad_reference},
    {"parent_is_itself", "010105000300" "0500" "01aa" "00", ydoc::Errc::bad_reference},
    {"origin_later_in_same_client", "010205000300" "0100" "01aa" "83" "0505" "01bb" "00", ydoc::Errc::bad_reference},
    {"clock_far_ahead", "0101" "05" + kBeyond + "0001" "00", ydoc::Errc::out_of_range},
    {"clock_plus_length_overflows", "0101" "05" + kMax + "0002" "00", ydoc::Errc::out_of_range},
    {"client_beyond_safe_range", "0101" + kBeyond + "000001" "00", ydoc::Errc::out_of_range},
    {"delete_range_overflows", "00" "01" "05" "01" + kMax + "05", ydoc::Errc::out_of_range},
    {"right_origin_in_other_map", "0101" "0200" "c3" "0100" "0101" "01cc" "00", ydoc::Errc::bad_reference},
    {"deeply_nested_value", [] {
       // Each round appends two bytes, so 2000 rounds cost only 4000 bytes of input. A decoder
       // that recursed per level without a cap would go 2000 calls deep on it.
       std::string s = "01010500280101" "6d" "016b" "01";
       for (int i = 0; i < 2000; ++i) s += "7501";
       return s + "7e00";
     }(),
     ydoc::Errc::malformed},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Hostile.
// Without it a failing parameter is printed as raw bytes.
void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

class HostileUpdate : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileUpdate, RefusedAndDocumentUnchanged) {
  Doc d = base_doc();
  Snapshot before = snapshot(d);
  ydoc::Status st = d.apply_update(from_hex(GetParam().hex));
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(st.code(), GetParam().code) << st.message();
  EXPECT_TRUE(snapshot(d) == before);
  // The document still works afterwards.
  auto t = d.transact_mut();
  t.insert(*d.get_map("m"), "after", Bytes{1});
}

// The row's name becomes the end of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HostileUpdate, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// A richer update from another client, used for truncation and mutation.
Bytes sample_update() {
  // Client 7 differs from the client 1 of base_doc, so the two histories never claim the same
  // clocks.
  Doc d(DocOptions{7, true});
  auto m = d.get_or_insert_map("m");
  for (int i = 0; i < 4; ++i) {
    auto t = d.transact_mut();
    // Keys alternate k0, k1, k0, k1, so both are overwritten, and round 2 removes the k0 it has
    // just set. What remains is k1 = 03 03 03 and t = "café 3". The é takes two bytes, so some
    // truncations cut inside a character.
    t.insert(m, "k" + std::to_string(i % 2), Bytes(3, static_cast<std::uint8_t>(i)));
    t.insert_text(m, "t", "caf\xc3\xa9 " + std::to_string(i));
    if (i == 2) t.remove(m, "k0");
  }
  return d.encode_state_as_update();
}

TEST(BadInput, EveryTruncationIsRefused) {
  Bytes full = sample_update();
  Doc d = base_doc();
  // Starts at the empty prefix and stops one byte short of the whole. All prefixes hit the same
  // document, so the full update applied afterwards also shows that no refused prefix left
  // something behind that blocks it.
  for (std::size_t n = 0; n < full.size(); ++n) expect_refused(d, Bytes(full.begin(), full.begin() + n), "prefix " + std::to_string(n));
  EXPECT_TRUE(d.apply_update(full).ok());
}

TEST(BadInput, GarbageAndMutationsNeverCorrupt) {
  // A fixed seed keeps failures repeatable, since the standard defines this generator's output
  // exactly.
  std::mt19937 rng(12345);
  Bytes full = sample_update();
  for (int round = 0; round < 3000; ++round) {
    Bytes input;
    // Odd rounds send 0 to 63 random bytes. Even rounds overwrite one to three bytes of a valid
    // update, which gets further into the decoder than pure noise.
    if (round % 2) {
      input.resize(rng() % 64);
      for (auto& b : input) b = static_cast<std::uint8_t>(rng());
    } else {
      input = full;
      for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) input[rng() % input.size()] = static_cast<std::uint8_t>(rng());
    }
    Doc d = base_doc();
    Snapshot before = snapshot(d);
    // Acceptance is no failure here: a changed byte may only alter a value. Only a refusal has to
    // leave the document untouched.
    if (!d.apply_update(input).ok()) {
      ASSERT_TRUE(snapshot(d) == before) << "round " << round << ": " << to_hex(input);
    }
    // Whatever was accepted must still encode, decode and apply elsewhere.
    Doc copy(DocOptions{99, true});
    ASSERT_TRUE(copy.apply_update(d.encode_state_as_update()).ok()) << "round " << round << ": " << to_hex(input);
  }
}

TEST(BadInput, ReferenceToUnknownClientWaits) {
  // An item whose origin is at client 42, which this document has never seen:
  // a legitimate out-of-order arrival, kept pending rather than refused.
  Doc d = base_doc();
  ASSERT_TRUE(d.apply_update(from_hex("0101" "0500" "83" "2a00" "01cc" "00")).ok());
  EXPECT_TRUE(d.has_pending());
  // The waiting item must not be counted for client 5, or peers reading this state vector would
  // believe it had been integrated.
  EXPECT_EQ(d.state_vector().get(5), 0u);
}

TEST(BadInput, ParentThatHoldsNoTypeTurnsIntoGc) {
  // yjs keeps such a struct as GC: its parent was collected (content deleted) or never was a type.
  for (const char* hex : {"0101" "0200" "03" "00" "0100" "01cc" "00",
                          "02" "010300" "03" "00" "0200" "01cc" "010200" "2301" "016d" "016b" "01dd" "00"}) {
    Doc d = base_doc();
    std::string before = d.transact().to_json(*d.get_map("m"));
    ASSERT_TRUE(d.apply_update(from_hex(hex)).ok()) << hex;
    EXPECT_FALSE(d.has_pending());
    // The update is accepted, yet its value must not surface in the map.
    EXPECT_EQ(d.transact().to_json(*d.get_map("m")).find("cc"), std::string::npos) << hex;
    Doc copy(DocOptions{9, true});
    EXPECT_TRUE(copy.apply_update(d.encode_state_as_update()).ok()) << hex;
    // Equal state vectors show that the re-encoded update still covers the clocks d counts,
    // although the content is gone.
    EXPECT_EQ(copy.state_vector(), d.state_vector());
    (void)before;
  }
}

TEST(BadInput, StateVectorDecoding) {
  ydoc::StateVector sv;
  EXPECT_TRUE(ydoc::StateVector::decode(from_hex("020a05" "0103"), sv).ok());
  EXPECT_EQ(sv.get(10), 5u);
  EXPECT_EQ(sv.get(1), 3u);
  // Encoding gives back the same bytes, with client 10 ahead of client 1.
  EXPECT_EQ(to_hex(sv.encode()), "020a050103");
  // The count promises two entries but only one follows.
  EXPECT_FALSE(ydoc::StateVector::decode(from_hex("020a05"), sv).ok());
  EXPECT_FALSE(ydoc::StateVector::decode(from_hex("ffffffff0f"), sv).ok());
}

}  // namespace
}  // namespace ydoc_test
