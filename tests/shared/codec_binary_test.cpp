/*
 * Checks the binary record form by comparing encoded bytes and lengths with worked values, then by
 * feeding decode damaged input and looking at the error kind. Numbers are little-endian, texts,
 * lists and maps begin with a 64-bit count, an option begins with a tag byte, and fields follow
 * one another without names or padding. hex and put_u64 build the byte strings, while Probe
 * supplies the bool, option, enumeration and map forms for the map and rejection tests.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "shared/model/records.h"
#include "shared/safety.h"

namespace {
using namespace shared;
using namespace shared::model;
using codec::DecodeErrorKind;

// Pairs up lowercase hex digits, high digit first, and skips other characters, so spaces can group
// the bytes by field. Uppercase digits are skipped too, and an unpaired last digit is dropped.
std::vector<uint8_t> hex(std::string_view s) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (char c : s) {
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

// Appends the low byte first: 2 becomes 02 followed by seven zero bytes.
void put_u64(std::vector<uint8_t>& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A small enumeration and a record that uses every value form.
enum class Shade : uint32_t { Light, Mid, Dark };
constexpr std::array<std::string_view, 3> codec_variant_names(Shade) { return {"Light", "Mid", "Dark"}; }

struct Probe {
  bool flag = false;
  std::optional<uint8_t> maybe;
  Shade shade = Shade::Light;
  std::map<std::string, uint16_t> counts;
  static constexpr std::string_view type_name = "Probe";
  // Tuple order is byte order, and the hand-built inputs below depend on it: byte 0 is flag, byte
  // 1 the tag of maybe, then four bytes of shade and the map count.
  static constexpr auto fields = std::tuple{codec::field("flag", &Probe::flag), codec::field("maybe", &Probe::maybe),
                                            codec::field("shade", &Probe::shade),
                                            codec::field("counts", &Probe::counts)};
};

TEST(BinaryForm, TextDataExampleIs45Bytes) {
  TextData t{"a", "b", 2, {0.5f, 0.25f}, "c", {255, 0, 0, 255}, 14.0f};
  auto bytes = encode(t);
  EXPECT_EQ(bytes, hex("0100000000000000 61 0100000000000000 62 0200 0000003f 0000803e 0100000000000000 63 "
                       "ff0000ff 00006041"));
  auto back = decode<TextData>(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, t);
}

TEST(BinaryForm, RecordLengths) {
  // Three empty texts take 8 bytes each, page_index 2, pos 8, color 4 and size 4, which makes 42.
  EXPECT_EQ(encode(TextData{}).size(), 42u);
  EXPECT_EQ(encode(StrokeData{}).size(), 34u);
  StrokeData one;
  one.points.push_back({0.1f, 0.2f});
  EXPECT_EQ(encode(one).size(), 42u);
  EXPECT_EQ(encode(AudioData{"id", "me", 0, {}, {1, 2, 3}}).size(), 34u + 2 + 2 + 3);
  CommentData c;
  // An absent timestamp still costs its tag byte: 38 bytes of other fields plus 1. A present one
  // adds eight more, giving 47.
  EXPECT_EQ(encode(c).size(), 39u);
  EXPECT_EQ(encode(c).back(), 0);
  c.timestamp = 1700000000000ULL;
  auto with = encode(c);
  ASSERT_EQ(with.size(), 47u);
  EXPECT_EQ(std::vector<uint8_t>(with.end() - 9, with.end()), hex("01 00 68 e5 cf 8b 01 00 00"));
  EXPECT_EQ(*decode<CommentData>(with), c);
}

TEST(BinaryForm, TrailingBytesAndAppendedFieldsAreIgnored) {
  TextData t{"id", "au", 7, {1, 2}, "hello", {1, 2, 3, 4}, 9};
  auto bytes = encode(t);
  bytes.insert(bytes.end(), {0xde, 0xad, 0xbe, 0xef});
  ASSERT_TRUE(decode<TextData>(bytes));
  EXPECT_EQ(*decode<TextData>(bytes), t);
}

TEST(BinaryForm, CutAnywhereFails) {
  CommentData c{"id", "author", 3, {0.1f, 0.9f}, "text", {9, 8, 7, 6}, 42};
  auto bytes = encode(c);
  // The last field is a present option, so each shorter prefix lacks something that is needed.
  // Even a cut just before the tag must fail rather than read as an absent timestamp.
  for (size_t n = 0; n < bytes.size(); ++n) {
    auto r = decode<CommentData>(std::span(bytes.data(), n));
    ASSERT_FALSE(r) << n;
    EXPECT_EQ(r.error().kind, DecodeErrorKind::InputEnded) << n;
  }
}

TEST(BinaryForm, FloatsAreBitExact) {
  // Two NaNs, both infinities, negative zero and the smallest subnormal. The checks compare bits
  // because NaN is unequal to itself and -0.0 equals 0.0.
  const uint32_t patterns[] = {0x7fc00001u, 0xffc00000u, 0x7f800000u, 0xff800000u, 0x80000000u, 0x00000001u};
  for (uint32_t bits : patterns) {
    StrokeData s;
    s.thickness = std::bit_cast<float>(bits);
    s.points.push_back({std::bit_cast<float>(bits), -0.0f});
    auto back = decode<StrokeData>(encode(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::bit_cast<uint32_t>(back->thickness), bits);
    EXPECT_EQ(std::bit_cast<uint32_t>(back->points[0].x), bits);
    EXPECT_EQ(std::bit_cast<uint32_t>(back->points[0].y), 0x80000000u);
  }
}

TEST(BinaryForm, MapKeepsTheLaterEntryForARepeatedKey) {
  std::vector<uint8_t> b = {0, 0, 0, 0, 0, 0, 0};  // flag, maybe absent, shade 0 (6 bytes) + ...
  b = {0, 0, 0, 0, 0, 0};
  put_u64(b, 2);
  // Each entry is a key length, the key and a 16-bit value. Both values fit in the low byte, so
  // the high byte is 0.
  for (uint16_t v : {5, 9}) {
    put_u64(b, 1);
    b.push_back('k');
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(0);
  }
  auto r = decode<Probe>(b);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->counts.size(), 1u);
  EXPECT_EQ(r->counts.at("k"), 9);
}

struct RejectCase {
  const char* name;
  std::vector<uint8_t> bytes;
  DecodeErrorKind kind;
};

TEST(BinaryForm, RejectionTable) {
  auto probe = [](uint8_t flag, std::vector<uint8_t> rest) {
    std::vector<uint8_t> b{flag};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  };
  std::vector<RejectCase> cases = {
      {"empty", {}, DecodeErrorKind::InputEnded},
      {"bool 2", probe(2, {0, 0, 0, 0, 0}), DecodeErrorKind::InvalidBool},
      {"option tag 2", probe(1, {2, 0, 0, 0, 0}), DecodeErrorKind::InvalidTag},
      {"variant index = count", probe(0, {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), DecodeErrorKind::InvalidVariant},
      {"huge map count", probe(0, {0, 2, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
       DecodeErrorKind::InputEnded},
  };
  for (auto& c : cases) {
    auto r = decode<Probe>(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name;
  }
  // The last valid index decodes.
  auto ok = decode<Probe>(probe(1, {1, 7, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->shade, Shade::Dark);
  EXPECT_EQ(ok->maybe, 7);
  // The input stops right after shade, so the index has to be rejected before the map count is
  // read.
  EXPECT_NE(decode<Probe>(probe(0, {0, 3, 0, 0, 0})).error().message().find("variant index 0 <= i < 3"),
            std::string::npos);

  // Texts: a 2^64-1 length with three bytes left, and invalid UTF-8.
  std::vector<uint8_t> huge;
  // The bounds check must not add this length to the position: 8 + (2^64 - 1) wraps to 7 and would
  // look in range.
  put_u64(huge, std::numeric_limits<uint64_t>::max());
  huge.insert(huge.end(), {'a', 'b', 'c'});
  EXPECT_EQ(decode<TextData>(huge).error().kind, DecodeErrorKind::InputEnded);
  // In order: an overlong form, a surrogate, a value above U+10FFFF, a cut sequence and a lone
  // continuation byte. The length matches the bytes and nothing follows, so the id must be
  // validated before the next field is read.
  for (auto bad : {hex("c0 80"), hex("ed a0 80"), hex("f4 90 80 80"), hex("e2 82"), hex("80")}) {
    std::vector<uint8_t> t;
    put_u64(t, bad.size());
    t.insert(t.end(), bad.begin(), bad.end());
    EXPECT_EQ(decode<TextData>(t).error().kind, DecodeErrorKind::InvalidUtf8);
  }

  // A point list that claims a billion points but holds two.
  std::vector<uint8_t> s;
  put_u64(s, 0);
  put_u64(s, 0);
  s.push_back(0);
  s.push_back(0);
  put_u64(s, 1'000'000'000);
  for (int i = 0; i < 16; ++i) s.push_back(0);
  EXPECT_EQ(decode<StrokeData>(s).error().kind, DecodeErrorKind::InputEnded);
}

TEST(BinaryForm, SequenceReservationIsCapped) {
  // A byte list whose count exceeds the input fails before anything is allocated for it.
  std::vector<uint8_t> a;
  put_u64(a, 0);
  put_u64(a, 0);
  // Two bytes of page_index and eight of pos, which puts the next count at the byte list.
  a.insert(a.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  put_u64(a, uint64_t{1} << 62);
  a.push_back(1);
  EXPECT_EQ(decode<AudioData>(a).error().kind, DecodeErrorKind::InputEnded);
}

}  // namespace
