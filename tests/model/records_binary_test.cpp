// Binary form of the mark records: exact sizes, worked examples, rejection of bad indexes and
// tags, and round trips of values outside the tools' ranges.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "shared/metric_ruler/records.h"
#include "shared/model/lines.h"
#include "shared/model/records.h"
#include "shared/model/stamps.h"
#include "shared/piano/records.h"
#include "shared/safety.h"
#include "shared/violin/records.h"

namespace {
using namespace shared;
using namespace shared::model;
using Bytes = std::vector<uint8_t>;

// Characters other than 0-9 and a-f are skipped, so spaces may group the fields of an expected
// record. Upper-case digits count as skipped characters too, and an unpaired last digit is
// dropped.
Bytes hex(std::string_view s) {
  Bytes out;
  // Holds the high digit until its partner arrives, with -1 for none. In "3f" the 3 waits here,
  // then 3 * 16 + 15 gives the byte 63.
  int nib = -1;
  for (char c : s) {
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (v < 0) continue;
    if (nib < 0) {
      nib = v;
    } else {
      out.push_back(static_cast<uint8_t>(nib * 16 + v));
      nib = -1;
    }
  }
  return out;
}

// Compares encoded bytes instead of records, so the type needs no equality operator and the sign
// of a zero counts. ASSERT_TRUE leaves only this helper on failure; the calling test goes on.
template <class T>
void expect_round_trip(const T& v) {
  auto bytes = encode(v);
  auto back = decode<T>(bytes);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(encode(*back), bytes);
  // Trailing bytes are ignored.
  auto longer = bytes;
  longer.insert(longer.end(), {1, 2, 3});
  auto again = decode<T>(longer);
  ASSERT_TRUE(again);
  EXPECT_EQ(encode(*again), bytes);
  // A cut anywhere fails.
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(decode<T>(std::span<const uint8_t>(bytes.data(), n))) << T::type_name << " cut at " << n;
}

TEST(RecordBytes, StampExampleIs39Bytes) {
  // Size by field: id 8 + 1, author 8, page 2, position 8, finger 4, colour 4, size 4, which makes
  // 39.
  LhStampData s{"x", "", 1, {0.5f, 0.25f}, LhFinger::F0, {255, 0, 0, 255}, 20.0f};
  // Lengths are eight bytes and numbers are little-endian, so 0.5f (0x3f000000) appears as 00 00
  // 00 3f. The finger is written as its four-byte variant index, and F0 has index 4.
  EXPECT_EQ(encode(s), hex("01 00 00 00 00 00 00 00 78 00 00 00 00 00 00 00 00 01 00 00 00 00 3f 00 00 80 3e "
                           "04 00 00 00 ff 00 00 ff 00 00 a0 41"));
  expect_round_trip(s);
}

TEST(RecordBytes, FretboardExampleIs65BytesAnd68WithBarre) {
  FretboardDiagramData d;
  d.id = "d1";
  d.author = "u";
  d.page_index = 2;
  d.pos = {0.25f, 0.5f};
  d.starting_fret = 1;
  d.num_frets = 4;
  // A list is an eight-byte count followed by its items. This single dot adds three bytes, while
  // the six open_mute bytes carry no count.
  d.dots = {{2, 1, 1}};
  d.open_mute = {1, 0, 0, 0, 0, 2};
  d.size = 60;
  d.color = {0, 0, 0, 255};
  Bytes want = hex(
      "02 00 00 00 00 00 00 00 64 31  01 00 00 00 00 00 00 00 75  02 00  00 00 80 3e 00 00 00 3f  01 04"
      "01 00 00 00 00 00 00 00 02 01 01  01 00 00 00 00 02  00  00 00 00 00 00 00 00 00  00 00 70 42  00 00 00 ff");
  ASSERT_EQ(want.size(), 65u);
  EXPECT_EQ(encode(d), want);
  expect_round_trip(d);
  // An absent barre is a lone 00 tag. A present one is tag 01 plus three bytes, which takes 65 to
  // 68.
  d.barre = FretBarre{0, 1, 6};
  auto with = encode(d);
  ASSERT_EQ(with.size(), 68u);
  // The tag sits at 48: id 10, author 9, page 2, position 8, two fret bytes, dots 11 and open_mute
  // 6 come before it.
  EXPECT_EQ(Bytes(with.begin() + 48, with.begin() + 52), hex("01 00 01 06"));
  expect_round_trip(d);
}

// Sizes with empty texts and lists; each row adds to its fixed part per variable byte.
TEST(RecordBytes, FixedParts) {
  using namespace shared::piano;
  using namespace shared::violin;
  using namespace shared::metric_ruler;
  struct Row {
    const char* kind;
    size_t empty;
    size_t with_abc;  // id "ab", author "c"
  };
  // Takes the record by value, so filling in the texts changes only the copy. The pair holds the
  // size with empty texts and the size with three text bytes.
  auto sizes = [](auto rec) {
    size_t e = encode(rec).size();
    rec.id = "ab";
    rec.author = "c";
    return std::pair{e, encode(rec).size()};
  };
  // Expected sizes are written out, not computed, so a field added, dropped or widened shows up
  // here. LhStampData, for example, is 8 + 8 + 2 + 8 + 4 + 4 + 4 = 38.
  std::vector<std::tuple<const char*, std::pair<size_t, size_t>, size_t>> rows = {
      {"StrokeData", sizes(StrokeData{}), 34},
      {"TextData", sizes(TextData{}), 42},
      {"CommentData", sizes(CommentData{}), 39},
      {"AudioData", sizes(AudioData{}), 34},
      {"VemuStampData", sizes(VemuStampData{}), 38},
      {"LhStampData", sizes(LhStampData{}), 38},
      {"StringStampData", sizes(StringStampData{}), 38},
      {"AccidentalStampData", sizes(AccidentalStampData{}), 38},
      {"NotationStampData", sizes(NotationStampData{}), 38},
      {"BarreData", sizes(BarreData{}), 50},
      {"LigadoData", sizes(LigadoData{}), 58},
      {"VoiceHighlightData", sizes(VoiceHighlightData{}), 35},
      {"FretboardDiagramData", sizes(FretboardDiagramData{}), 59},
      {"PianoStampData", sizes(PianoStampData{}), 43},
      {"PianoKeyboardData", sizes(PianoKeyboardData{}), 51},
      {"PianoGuideData", sizes(PianoGuideData{}), 64},
      {"MetricRulerData", sizes(MetricRulerData{}), 51},
      {"ViolinStampData", sizes(ViolinStampData{}), 38},
      {"ViolinFingerboardData", sizes(ViolinFingerboardData{}), 75},
      {"ViolinHarmonicData", sizes(ViolinHarmonicData{}), 40},
      {"ViolinGuideData", sizes(ViolinGuideData{}), 64},
  };
  for (auto& [kind, got, fixed] : rows) {
    EXPECT_EQ(got.first, fixed) << kind;
    // The texts "ab" and "c" add exactly their three bytes, because both length prefixes are
    // already part of the fixed size.
    EXPECT_EQ(got.second, fixed + 3) << kind;
  }
}

TEST(RecordBytes, VariableParts) {
  using namespace shared::piano;
  PianoKeyboardData k;
  // Each key dot takes two bytes, so three of them add 6 to the empty record's 51.
  k.keys = {{0, 1}, {4, 3}, {7, 5}};
  EXPECT_EQ(encode(k).size(), 51u + 6);
  PianoGuideData g;
  g.notches = {0.25f, 0.5f};
  EXPECT_EQ(encode(g).size(), 64u + 8);

  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  PianoMarkData m;
  // The id is 10 + 36 = 46 characters. The total of 91 is 54 for the id, 11 for the author, 2 + 8
  // for page and position, 8 for the mark, and 8 for colour and size.
  m.id = "pianomark-" + uuid;
  m.author = "abc";
  m.mark = TouchVariant{TouchMark::Cantabile};
  EXPECT_EQ(encode(m).size(), 91u);
  // The harmony mark takes 13 bytes: variant 4, numeral 4, figure tag 1, voice 4. That is five
  // more than the touch mark's 8, so 91 becomes 96, and a present figure adds four more.
  m.mark = HarmonyVariant{{Numeral::V7, std::nullopt, VoiceBalance::Bass}};
  EXPECT_EQ(encode(m).size(), 96u);
  m.mark = HarmonyVariant{{Numeral::V7, Figure::Cad64, VoiceBalance::Bass}};
  EXPECT_EQ(encode(m).size(), 100u);
  expect_round_trip(m);

  shared::metric_ruler::MetricRulerData r;
  r.config.polyrhythm = shared::metric_ruler::PolyrhythmRatio{3, 2};
  EXPECT_EQ(encode(r).size(), 53u);
  // The badge costs its eight-byte length plus its UTF-8 bytes, not its characters. Each note sign
  // takes three bytes, so this text counts as 10.
  r.config.modulation_badge = "\u2669 = \u2669.";
  EXPECT_EQ(encode(r).size(), 53u + 8 + r.config.modulation_badge->size());
  expect_round_trip(r);

  shared::violin::ViolinHarmonicData h;
  h.stopped_pitch = 69;
  EXPECT_EQ(encode(h).size(), 41u);

  shared::violin::ViolinGuideData vg;  // both fingers present by default
  // Only the value byte goes; the presence tag stays, so 64 drops to 63.
  vg.style.start_finger.reset();
  EXPECT_EQ(encode(vg).size(), 63u);

  VoiceHighlightData v;
  v.points = {{0, 0}, {1, 1}};
  EXPECT_EQ(encode(v).size(), 35u + 16);
  // The colour is last.
  v.color = {9, 8, 7, 6};
  auto b = encode(v);
  EXPECT_EQ(Bytes(b.end() - 4, b.end()), (Bytes{9, 8, 7, 6}));
}

// Every variant index at the limit fails, the one below decodes.
template <class T, class E>
void check_variant_limit(E T::*member, size_t offset, uint32_t count) {
  // The offset must be that of the member's index in a default record, with empty texts and lists.
  // Checking both count - 1 and count pins the number of variants from both sides, so adding a
  // variant means raising the count passed in.
  T rec{};
  auto bytes = encode(rec);
  auto put = [&](uint32_t i) {
    auto b = bytes;
    std::memcpy(b.data() + offset, &i, 4);
    return b;
  };
  auto last = decode<T>(put(count - 1));
  ASSERT_TRUE(last) << T::type_name;
  // Reading the value back through the member pointer proves that the offset hit the intended
  // field and not a neighbour.
  EXPECT_EQ(static_cast<uint32_t>((*last).*member), count - 1);
  auto bad = decode<T>(put(count));
  ASSERT_FALSE(bad) << T::type_name;
  EXPECT_EQ(bad.error().kind, codec::DecodeErrorKind::InvalidVariant);
  EXPECT_EQ(bad.error().limit, count);
}

TEST(RecordBytes, VariantLimits) {
  using namespace shared::piano;
  using namespace shared::violin;
  // With empty id and author the stamp's field 5 starts at 8 + 8 + 2 + 8.
  check_variant_limit(&VemuStampData::finger, 26, 5);
  check_variant_limit(&LhStampData::finger, 26, 6);
  check_variant_limit(&StringStampData::number, 26, 7);
  check_variant_limit(&AccidentalStampData::accidental, 26, 3);
  check_variant_limit(&NotationStampData::symbol, 26, 15);
  check_variant_limit(&PianoStampData::symbol, 26, 10);
  check_variant_limit(&PianoStampData::hand, 30, 3);
  // The extra 1 + 8 is the octaves byte and the length of the empty key list; the hand index
  // follows four bytes later.
  check_variant_limit(&PianoKeyboardData::labels, 8 + 8 + 2 + 8 + 1 + 8, 2);
  check_variant_limit(&PianoKeyboardData::hand, 8 + 8 + 2 + 8 + 1 + 8 + 4, 2);
  // In guides the kind comes straight after the page index, at 8 + 8 + 2, ahead of the points.
  check_variant_limit(&PianoGuideData::kind, 18, 3);
  check_variant_limit(&ViolinStampData::symbol, 26, 27);
  check_variant_limit(&ViolinGuideData::kind, 18, 2);
  check_variant_limit(&ViolinHarmonicData::harmonic_type, 26, 2);
}

TEST(RecordBytes, BadTagsAndBools) {
  using namespace shared::piano;
  PianoStampData s;
  auto b = encode(s);
  // Symbol and hand take four bytes each from offset 26, which puts this flag at 34. A bool byte
  // may only be 0 or 1.
  b[34] = 2;  // editorial
  auto r = decode<PianoStampData>(b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, codec::DecodeErrorKind::InvalidBool);

  FretboardDiagramData d;
  auto fb = encode(d);
  fb[8 + 8 + 2 + 8 + 2 + 8 + 6] = 2;  // barre tag
  auto fr = decode<FretboardDiagramData>(fb);
  ASSERT_FALSE(fr);
  EXPECT_EQ(fr.error().kind, codec::DecodeErrorKind::InvalidTag);

  PianoMarkData m;
  m.mark = HarmonyVariant{};
  auto mb = encode(m);
  mb[8 + 8 + 2 + 8 + 4 + 4] = 7;  // figure presence
  EXPECT_FALSE(decode<PianoMarkData>(mb));
  // Encodes afresh so that the damaged figure tag cannot be what makes the next decode fail.
  mb = encode(m);
  uint32_t two = 2;
  std::memcpy(mb.data() + 26, &two, 4);  // mark variant
  EXPECT_FALSE(decode<PianoMarkData>(mb));
}

TEST(RecordBytes, OutOfRangeValuesSurvive) {
  FretboardDiagramData d;
  d.starting_fret = 0;
  d.num_frets = 12;
  d.dots = {{9, 200, 7}};
  d.barre = FretBarre{1, 6, 1};
  d.tuning = {"E", "B"};
  expect_round_trip(d);
  VoiceHighlightData v;
  v.voice = 7;
  // A float comparison would treat -0 and 0 as equal; the byte comparison in the round trip keeps
  // them apart.
  v.size = -0.0f;
  expect_round_trip(v);
  LigadoData l;
  l.articulation = "HP";
  l.bow = std::numeric_limits<float>::quiet_NaN();
  auto lb = decode<LigadoData>(encode(l));
  ASSERT_TRUE(lb);
  // NaN never equals itself, so the bit patterns are compared.
  EXPECT_EQ(std::bit_cast<uint32_t>(lb->bow), std::bit_cast<uint32_t>(l.bow));
  StringStampData s;
  s.page_index = 65535;
  s.size = -3;
  s.pos = {-1, 7};
  expect_round_trip(s);
  shared::violin::ViolinFingerboardData f;
  f.string_dots[3] = {{9, 9}, {0, 0}};
  f.half_step_brackets = {{7, 250}};
  f.position_window = 0;
  f.scale = std::numeric_limits<float>::infinity();
  expect_round_trip(f);
  shared::piano::PianoGuideData g;
  // The notches are out of order on purpose: decoding must neither sort nor reject them.
  g.notches = {0.99f, 0.01f, 0.02f};
  g.style = {true, true, shared::piano::SubstitutionMark::CrossOver4, shared::piano::HandMark::ChordSplit};
  expect_round_trip(g);
  shared::violin::ViolinGuideData vg;
  vg.style.start_finger = 9;
  vg.style.end_finger.reset();
  vg.style.subdivisions = 0;
  expect_round_trip(vg);
  shared::violin::ViolinHarmonicData h;
  h.stopped_pitch = 127;
  expect_round_trip(h);
  shared::violin::ViolinStampData vs;
  vs.symbol = shared::violin::ViolinSymbol::SenzaSord;
  expect_round_trip(vs);
}

TEST(StampLabels, Tables) {
  EXPECT_EQ(as_str(VemuFinger::A), "a");
  EXPECT_EQ(as_str(VemuFinger::X), "X");
  EXPECT_EQ(as_str(LhFinger::F0), "0");
  EXPECT_EQ(as_str(StringNumber::X), "X");
  EXPECT_EQ(as_str(Accidental::Flat), "\u266D");
  // Lengths are in UTF-8 bytes, indexed by the enumeration's numeric value, so reordering the
  // symbols breaks this table.
  std::array<size_t, 15> glyph_bytes{4, 1, 1, 3, 2, 4, 4, 8, 4, 4, 4, 4, 4, 2, 4};
  for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(as_str(static_cast<NotationSymbol>(i)).size(), glyph_bytes[i]) << i;
  EXPECT_EQ(as_str(NotationSymbol::Staccatissimo), "\xF0\x9D\x85\x8F");
  EXPECT_EQ(ascii_fallback(NotationSymbol::Mordent), "~");
  EXPECT_EQ(ascii_fallback(NotationSymbol::Turn), "~");
  EXPECT_EQ(ascii_fallback(NotationSymbol::Caesura), "//");
  EXPECT_EQ(notation_symbol_from_index(14), NotationSymbol::Arpeggio);
  // An index past the end gives the last symbol, the same one as index 14.
  EXPECT_EQ(notation_symbol_from_index(99), NotationSymbol::Arpeggio);
}

}  // namespace
