// The binary forms of the piano records, byte by byte, and their rejection rules.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/piano/records.h"
#include "shared/safety.h"

namespace shared::piano {
namespace {

// Spells out an expected encoding by hand, independently of the encoder. Each call appends its
// bytes and returns the object, so a chain reads in the order of the fields.
struct Bytes {
  std::vector<uint8_t> v;
  // The type of x decides how many bytes are written. Integer literals therefore need an explicit
  // type: num(3) would append the four bytes of an int, where a page index takes two. The bytes
  // are copied in the machine's own order.
  template <class T>
  Bytes& num(T x) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &x, sizeof(T));
    v.insert(v.end(), b, b + sizeof(T));
    return *this;
  }
  // A string is an 8-byte length followed by its characters, with no terminator.
  Bytes& str(std::string_view s) {
    num<uint64_t>(s.size());
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& color(model::Color c) { return num(c.r).num(c.g).num(c.b).num(c.a); }
};

// The size checks below count on these 36 characters.
const std::string kUuid = "0f8e2a4c-1b3d-4e5f-8a9b-0c1d2e3f4a5b";

TEST(PianoRecordBytes, Stamp) {
  PianoStampData d{"piano-" + kUuid, "ana", 3, {0.25f, 0.5f}, PianoSymbol::Finger3, HandPrefix::Right, true,
                   {28, 66, 150, 255}, 20};
  Bytes want;
  // Enums take four bytes and hold the position of the value, so Finger3 is 2 and Right is 1; the
  // editorial flag takes a single byte.
  want.str(d.id).str("ana").num<uint16_t>(3).num(0.25f).num(0.5f).num<uint32_t>(2).num<uint32_t>(1).num<uint8_t>(1)
      .color(d.color).num(20.0f);
  // Both directions are checked against the hand-made bytes. A round trip alone would still pass
  // if encoder and decoder changed their format together.
  EXPECT_EQ(shared::encode(d), want.v);
  EXPECT_EQ(*shared::decode<PianoStampData>(want.v), d);
}

TEST(PianoRecordBytes, Marks) {
  PianoMarkData d{"pianomark-" + kUuid, "ana", 1, {0.5f, 0.75f}, TouchVariant{TouchMark::Cantabile}, {1, 2, 3, 4}, 18};
  Bytes want;
  // The 0 after the position says which alternative the mark holds, touch here and 1 for harmony;
  // the mark's own value follows.
  want.str(d.id).str("ana").num<uint16_t>(1).num(0.5f).num(0.75f).num<uint32_t>(0).num<uint32_t>(3).color(d.color)
      .num(18.0f);
  EXPECT_EQ(shared::encode(d), want.v);
  // 54 for the id with its length, 11 for the author, 2 for the page, 8 for the position and four
  // fields of 4 bytes: tag, touch, colour and size.
  EXPECT_EQ(want.v.size(), 91u);

  d.mark = HarmonyVariant{HarmonyMark{Numeral::V7, std::nullopt, VoiceBalance::Tenor}};
  Bytes h;
  // An absent figure is one presence byte of 0 with nothing after it, so the voice follows
  // directly. That makes 75 bytes up to the position and 21 after it, 96 in all.
  h.str(d.id).str("ana").num<uint16_t>(1).num(0.5f).num(0.75f).num<uint32_t>(1).num<uint32_t>(5).num<uint8_t>(0)
      .num<uint32_t>(3).color(d.color).num(18.0f);
  EXPECT_EQ(shared::encode(d), h.v);
  EXPECT_EQ(h.v.size(), 96u);

  d.mark = HarmonyVariant{HarmonyMark{Numeral::V7, Figure::FourTwo, VoiceBalance::Tenor}};
  Bytes f;
  f.str(d.id).str("ana").num<uint16_t>(1).num(0.5f).num(0.75f).num<uint32_t>(1).num<uint32_t>(5).num<uint8_t>(1)
      .num<uint32_t>(5).num<uint32_t>(3).color(d.color).num(18.0f);
  EXPECT_EQ(shared::encode(d), f.v);
  // A present figure sets the byte to 1 and adds its own four, hence 100.
  EXPECT_EQ(f.v.size(), 100u);
  EXPECT_EQ(*shared::decode<PianoMarkData>(f.v), d);
}

TEST(PianoRecordBytes, Keyboard) {
  PianoKeyboardData d{"keyboard-" + kUuid, "ana", 2, {0.1f, 0.2f}, 3, {{0, 1}, {13, 5}}, KeyLabels::Pitches,
                      KeyboardHand::Left, 1.25f, {58, 58, 60, 255}};
  Bytes want;
  // The dots are an 8-byte count followed by two bytes each, key then finger.
  want.str(d.id).str("ana").num<uint16_t>(2).num(0.1f).num(0.2f).num<uint8_t>(3).num<uint64_t>(2).num<uint8_t>(0)
      .num<uint8_t>(1).num<uint8_t>(13).num<uint8_t>(5).num<uint32_t>(1).num<uint32_t>(1).num(1.25f).color(d.color);
  EXPECT_EQ(shared::encode(d), want.v);
  // The 51 covers what does not vary: two string lengths, page, position, octaves, dot count,
  // labels, hand, scale and colour. The id, the three letters of the author and two bytes for each
  // of the two dots come on top.
  EXPECT_EQ(want.v.size(), 51u + d.id.size() + 3 + 2 * 2);
  EXPECT_EQ(*shared::decode<PianoKeyboardData>(want.v), d);
}

TEST(PianoRecordBytes, Guide) {
  PianoGuideData d;
  d.id = "piano-guide-" + kUuid;
  d.author = "ana";
  d.page_index = 4;
  d.kind = PianoGuideKind::Substitution;
  d.start = {0.1f, 0.2f};
  d.end = {0.3f, 0.4f};
  d.notches = {0.25f, 0.5f};
  // The two flags differ, and so do the two marks, so fields written in the wrong order would show
  // up.
  d.style = {true, false, SubstitutionMark::CrossOver3, HandMark::ClefCrossDown};
  d.color = {9, 8, 7, 6};
  d.width = 1.5f;
  Bytes want;
  want.str(d.id).str("ana").num<uint16_t>(4).num<uint32_t>(1).num(0.1f).num(0.2f).num(0.3f).num(0.4f)
      .num<uint64_t>(2).num(0.25f).num(0.5f).num<uint8_t>(1).num<uint8_t>(0).num<uint32_t>(8).num<uint32_t>(3)
      .color(d.color).num(1.5f);
  // The total of 123 checked below includes this id length, so a different id would make that
  // number meaningless.
  ASSERT_EQ(d.id.size(), 48u);
  EXPECT_EQ(shared::encode(d), want.v);
  EXPECT_EQ(want.v.size(), 123u);
  EXPECT_EQ(*shared::decode<PianoGuideData>(want.v), d);
}

// Each case changes one byte of a valid encoding to a value outside its range.
TEST(PianoRecordBytes, OutOfRangeValuesDoNotDecode) {
  // This prefix of 27 bytes is common to all four records. In three of them the 8-byte position
  // comes next, while a guide goes straight on with its kind. The offsets in the table are built
  // on this.
  const size_t head = 8 + 6 + 8 + 3 + 2;  // id "piano-", author "ana", page
  auto stamp = shared::encode(PianoStampData{"piano-", "ana", 0, {}, PianoSymbol::Finger1, HandPrefix::None, false,
                                             {}, 20});
  // The harmony has a figure, so that its presence byte at head + 16, the figure at head + 17 and
  // the voice at head + 21 can all be hit.
  auto mark = shared::encode(PianoMarkData{"piano-", "ana", 0, {},
                                           HarmonyVariant{HarmonyMark{Numeral::I, Figure::Six, VoiceBalance::None}},
                                           {}, 20});
  // Without dots the labels come right after the count; any dot would push the later offsets
  // along.
  auto keyboard = shared::encode(PianoKeyboardData{"piano-", "ana", 0, {}, 2, {}, KeyLabels::Fingers,
                                                   KeyboardHand::Right, 1, {}});
  PianoGuideData g;
  g.id = "piano-";
  g.author = "ana";
  auto guide = shared::encode(g);
  struct Case {
    const char* name;
    std::vector<uint8_t>* bytes;
    size_t offset;
    uint8_t value;
    // A plain function pointer is enough because the lambdas capture nothing; each one fixes the
    // record type to decode.
    bool (*decodes)(const std::vector<uint8_t>&);
  } cases[] = {
      {"symbol 10", &stamp, head + 8, 10, [](auto& b) { return bool(shared::decode<PianoStampData>(b)); }},
      {"hand 3", &stamp, head + 12, 3, [](auto& b) { return bool(shared::decode<PianoStampData>(b)); }},
      {"editorial 2", &stamp, head + 16, 2, [](auto& b) { return bool(shared::decode<PianoStampData>(b)); }},
      {"mark 2", &mark, head + 8, 2, [](auto& b) { return bool(shared::decode<PianoMarkData>(b)); }},
      {"numeral 8", &mark, head + 12, 8, [](auto& b) { return bool(shared::decode<PianoMarkData>(b)); }},
      {"presence 2", &mark, head + 16, 2, [](auto& b) { return bool(shared::decode<PianoMarkData>(b)); }},
      {"figure 7", &mark, head + 17, 7, [](auto& b) { return bool(shared::decode<PianoMarkData>(b)); }},
      {"voice 5", &mark, head + 21, 5, [](auto& b) { return bool(shared::decode<PianoMarkData>(b)); }},
      {"labels 2", &keyboard, head + 8 + 1 + 8, 2, [](auto& b) { return bool(shared::decode<PianoKeyboardData>(b)); }},
      {"keyboard hand 2", &keyboard, head + 8 + 1 + 8 + 4, 2,
       [](auto& b) { return bool(shared::decode<PianoKeyboardData>(b)); }},
      {"guide kind 3", &guide, head, 3, [](auto& b) { return bool(shared::decode<PianoGuideData>(b)); }},
      {"half pedal 2", &guide, head + 4 + 16 + 8, 2, [](auto& b) { return bool(shared::decode<PianoGuideData>(b)); }},
      {"substitution 10", &guide, head + 4 + 16 + 8 + 2, 10,
       [](auto& b) { return bool(shared::decode<PianoGuideData>(b)); }},
      {"hand mark 5", &guide, head + 4 + 16 + 8 + 6, 5, [](auto& b) { return bool(shared::decode<PianoGuideData>(b)); }},
  };
  for (const auto& c : cases) {
    // The untouched bytes must decode first, otherwise a rejection further down would prove
    // nothing about the changed byte.
    ASSERT_TRUE(c.decodes(*c.bytes)) << c.name;
    auto bad = *c.bytes;
    ASSERT_LT(c.offset, bad.size()) << c.name;
    // The change is made in a copy, since several cases share one encoding. For a four-byte field
    // it replaces the first byte and leaves the other three.
    bad[c.offset] = c.value;
    EXPECT_FALSE(c.decodes(bad)) << c.name;
  }
}

}  // namespace
}  // namespace shared::piano
