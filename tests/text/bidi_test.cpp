/*
 * Checks the step that turns text in reading order into the order in which it is drawn from left
 * to right. Each code point is classed as left-to-right, right-to-left or neutral, Arabic letters
 * are replaced by the form that fits their neighbours, and right-to-left runs are reversed within
 * their line. Text without right-to-left characters gives no result, which leaves the caller with
 * its own string. A second entry point gives the same text with a map back to the input.
 */
#include <gtest/gtest.h>

#include <optional>

#include "client/bidi/direction.h"
#include "client/bidi/shaping.h"
#include "tests/text/u32.h"

namespace {

using client::bidi::Dir;
using text_test::u32;
using text_test::u8;

TEST(DirectionClasses, Table) {
  // Arabic digits are left-to-right, unlike the characters on either side of their ranges, so a
  // number keeps its digit order inside Arabic text. Values above 0x10FFFF are neutral, so a
  // lookup must cope with any 32-bit value.
  const struct {
    char32_t c;
    Dir dir;
  } cases[] = {
      {U'a', Dir::Ltr},     {U'Z', Dir::Ltr},     {U'7', Dir::Ltr},       {U' ', Dir::Neutral},
      {U'.', Dir::Neutral}, {U'-', Dir::Neutral}, {0x0627, Dir::Rtl},     {0x064B, Dir::Rtl},
      {0x0660, Dir::Ltr},   {0x06F0, Dir::Ltr},   {0x066A, Dir::Rtl},     {0x06FA, Dir::Rtl},
      {0x0659, Dir::Rtl},   {0x05D0, Dir::Rtl},   {0xFEFF, Dir::Rtl},     {0xFB4F, Dir::Rtl},
      {0x0590, Dir::Rtl},   {0x058F, Dir::Neutral}, {0xFB1D, Dir::Rtl},   {0xFB1C, Dir::Neutral},
      {0xFB50, Dir::Rtl},   {0x10EC0, Dir::Rtl},  {0x10EFF, Dir::Rtl},    {0x00AA, Dir::Ltr},
      {0x00B2, Dir::Ltr},   {0x00A7, Dir::Neutral},
      // Range ends, numbers by category, and characters that are neither.
      {0x065F, Dir::Rtl},   {0x0669, Dir::Ltr},   {0x06EF, Dir::Rtl},     {0x06F9, Dir::Ltr},
      {0x06FF, Dir::Rtl},   {0x0700, Dir::Neutral}, {0x074F, Dir::Ltr}, {0x0750, Dir::Rtl},
      {0x077F, Dir::Rtl},   {0x0870, Dir::Ltr},   {0x08A0, Dir::Rtl},     {0x08FF, Dir::Rtl},
      {0xFDFF, Dir::Rtl},   {0xFE6F, Dir::Neutral}, {0xFE70, Dir::Rtl},   {0xFF00, Dir::Neutral},
      {0x1EE00, Dir::Ltr},  {0x10EBF, Dir::Neutral},  {0x10F00, Dir::Ltr},    {0x2167, Dir::Ltr},
      {0x00BD, Dir::Ltr},   {0x00A0, Dir::Neutral}, {0x0301, Dir::Neutral}, {0x0345, Dir::Ltr},
      {0x200F, Dir::Neutral}, {0x1F600, Dir::Neutral}, {0x110000, Dir::Neutral}, {0xFFFFFFFF, Dir::Neutral},
      {0x00, Dir::Neutral}, {0x7F, Dir::Neutral},
  };
  for (const auto& c : cases)
    EXPECT_EQ(client::bidi::dir_of(c.c), c.dir) << std::hex << static_cast<uint32_t>(c.c);
}

TEST(DirectionClasses, ListFillsTheReservedBufferOnly) {
  std::vector<Dir> out;
  client::bidi::append_dir_classes({}, out);
  EXPECT_TRUE(out.empty());

  const std::u32string line = U"ab \u0628 1";
  out.reserve(line.size());
  // The pointer is taken after the reserve. If it is unchanged, the six classes went into the
  // existing memory and nothing was allocated again.
  const Dir* data = out.data();
  client::bidi::append_dir_classes(line, out);
  EXPECT_EQ(out.data(), data);
  EXPECT_EQ(out, (std::vector<Dir>{Dir::Ltr, Dir::Ltr, Dir::Neutral, Dir::Rtl, Dir::Neutral, Dir::Ltr}));
}

// The shaper works on UTF-8, and this wrapper lets the tests compare code points. No result is
// passed on as such, apart from an empty string.
std::optional<std::u32string> reshape(std::u32string_view in) {
  auto r = client::bidi::bidi_reshape(u8(in));
  if (!r) return std::nullopt;
  return u32(*r);
}

TEST(Reshape, NothingWithoutRightToLeft) {
  // Arabic digits alone do not count as right-to-left text, so the third string gives no result
  // either.
  for (std::u32string_view s : {U"", U"Hello, world 42!", U"\u0663\u06F3", U"caf\u00E9\n\n(1) -",
                                U"long ascii run long ascii run long ascii run long ascii run"})
    EXPECT_FALSE(reshape(s)) << u8(s);
}

// Hebrew reads right to left like Arabic, with its letters unshaped.
TEST(Reshape, HebrewIsReorderedNotShaped) {
  EXPECT_EQ(reshape(U"\u05E9\u05DC\u05D5\u05DD"), U"\u05DD\u05D5\u05DC\u05E9");
  // The Latin letters come first and set the base direction, so the Hebrew word stays on the right
  // and only its own letters are reversed.
  EXPECT_EQ(reshape(U"ab \u05D0\u05D1"), U"ab \u05D1\u05D0");
}

TEST(Reshape, CodePointSequences) {
  const struct {
    const char* name;
    std::u32string_view in;
    // The output is in drawing order, so the first letter of an Arabic word comes last. Two U+0628
    // give the final form FE90 followed by the initial form FE91. Lam and alef merge into one code
    // point, so the output can be shorter than the input.
    std::u32string_view out;
  } cases[] = {
      {"one letter", U"\u0628", U"\uFE8F"},
      {"two letters", U"\u0628\u0628", U"\uFE90\uFE91"},
      {"right-joining letter ends a word", U"\u0628\u062F\u0628", U"\uFE8F\uFEAA\uFE91"},
      {"hamza never joins", U"\u0628\u0621\u0628", U"\uFE8F\uFE80\uFE8F"},
      {"lam-alef alone", U"\u0644\u0627", U"\uFEFB"},
      {"lam-alef after a dual-joining letter", U"\u0628\u0644\u0627", U"\uFEFC\uFE91"},
      {"lam-alef after a right-joining letter", U"\u062F\u0644\u0627", U"\uFEFB\uFEA9"},
      {"lam-alef forms", U"\u0644\u0622 \u0644\u0623 \u0644\u0625", U"\uFEF9 \uFEF7 \uFEF5"},
      {"lam-alef after a harakah stays isolated", U"\u0628\u064E\u0644\u0627", U"\uFEFB\u064E\uFE91"},
      {"harakah keeps the joining", U"\u0628\u064E\u0628", U"\uFE90\u064E\uFE91"},
      {"space breaks the joining", U"\u0628 \u0628", U"\uFE8F \uFE8F"},
      {"digit breaks the joining", U"\u06281\u0628", U"\uFE8F1\uFE8F"},
      {"zero width joiner breaks the joining", U"\u0628\u200D\u0628", U"\uFE8F\u200D\uFE8F"},
      {"medial", U"\u0628\u0628\u0628", U"\uFE90\uFE92\uFE91"},
      {"Persian letters", U"\u067E\u0698\u06A9\u06AF\u06CC", U"\uFBFD\uFB95\uFB90\uFB8B\uFB58"},
      {"tatweel joins", U"\u0628\u0640\u0628", U"\uFE90\u0640\uFE91"},
      {"letters without forms stay", U"\u063B\u0628\u0671", U"\u0671\uFE8F\u063B"},
      {"Latin then Arabic", U"abc \u0628\u0628", U"abc \uFE90\uFE91"},
      {"Arabic then Latin", U"\u0628\u0628 abc", U"abc \uFE90\uFE91"},
      {"ASCII digits between Arabic words", U"\u0628\u0628 12 \u0628\u0628", U"\uFE90\uFE91 12 \uFE90\uFE91"},
      {"Arabic-Indic digits between Arabic words", U"\u0628 \u0661\u0662 \u0628", U"\uFE8F \u0661\u0662 \uFE8F"},
      {"neutrals at the ends take the base", U"(\u0628) x", U"x )\uFE8F("},
      {"digits alone do not set the base", U"12 \u0628", U"\uFE8F 12"},
      {"leading newlines stay", U"\n\n\u0628", U"\n\n\uFE8F"},
      {"empty line between lines stays", U"\u0628\n\n\u0628", U"\uFE8F\n\n\uFE8F"},
      {"neutral line copied", U"\u0628\n(12) -\n", U"\uFE8F\n(12) -\n"},
      {"U+FEFF counts as right-to-left", U"a\uFEFF", U"a\uFEFF"},
  };
  for (const auto& c : cases) {
    auto got = reshape(c.in);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(u8(*got), u8(c.out)) << c.name;
  }
}

// The map back from the shaped text: one span per shaped code point, naming the input code points
// it shows and its run's direction.
TEST(Reshape, TheMapNamesTheSourceOfEveryShapedCodePoint) {
  using client::bidi::SourceSpan;
  const struct {
    const char* name;
    std::u32string_view in;
    // A span holds the first input code point, how many it covers, and whether its run is
    // right-to-left. Positions count code points and not UTF-8 bytes. In the lam-alef case {1, 2,
    // true} covers both letters with one shape.
    std::vector<SourceSpan> spans;
  } cases[] = {
      {"Hebrew reversed", U"\u05D0\u05D1\u05D2", {{2, 1, true}, {1, 1, true}, {0, 1, true}}},
      {"Latin then Hebrew", U"ab \u05D0\u05D1",
       {{0, 1, false}, {1, 1, false}, {2, 1, false}, {4, 1, true}, {3, 1, true}}},
      {"Hebrew then Latin", U"\u05D0\u05D1 ab",
       {{3, 1, false}, {4, 1, false}, {2, 1, true}, {1, 1, true}, {0, 1, true}}},
      {"lam-alef shows two", U"\u0628\u0644\u0627", {{1, 2, true}, {0, 1, true}}},
      {"lines keep their breaks", U"ab\n\u05D0\u05D1", {{0, 1, false}, {1, 1, false}, {2, 1, false}, {4, 1, true}, {3, 1, true}}},
  };
  for (const auto& c : cases) {
    auto m = client::bidi::bidi_reshape_mapped(u8(c.in));
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->spans, c.spans) << c.name;
  }
  EXPECT_FALSE(client::bidi::bidi_reshape_mapped("plain text"));
  // Over mixed lines: the same text as the plain shaper, and every input code point shown once.
  for (std::u32string_view in : {U"\u0628\u0628 12 \u0628\u0644\u0627 x", U"(\u0628) x\n\nabc \u05E9\u05DC\u05D5\u05DD\n",
                                 U"\u0628\u064E\u0644\u0627 \u0661\u0662"}) {
    const std::string text = u8(in);
    auto m = client::bidi::bidi_reshape_mapped(text);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text, *client::bidi::bidi_reshape(text));
    ASSERT_EQ(m->spans.size(), u32(m->text).size());
    // Counts how often each input code point is named. A gap would leave a 0 and an overlap a 2,
    // and at() throws if a span runs past the input.
    std::vector<int> shown(in.size(), 0);
    for (const auto& sp : m->spans)
      for (uint32_t k = 0; k < sp.count; ++k) ++shown.at(sp.first + k);
    EXPECT_EQ(shown, std::vector<int>(in.size(), 1)) << text;
  }
}

TEST(Reshape, CharFormsTable) {
  using client::bidi::JoiningType;
  auto beh = client::bidi::char_forms(0x0628);
  ASSERT_TRUE(beh && beh->forms);
  EXPECT_EQ(beh->type, JoiningType::DualJoining);
  // The forms are in the order isolated, initial, medial, final.
  EXPECT_EQ(*beh->forms, (client::bidi::Forms{0xFE8F, 0xFE91, 0xFE92, 0xFE90}));
  auto alef_maksura = client::bidi::char_forms(0x0649);
  ASSERT_TRUE(alef_maksura && alef_maksura->forms);
  EXPECT_EQ(alef_maksura->type, JoiningType::RightJoining);
  // A letter that joins only to the one before it has no initial or medial shape. Those places
  // repeat the isolated and the final form, so the shaper can pick a form without a special case.
  EXPECT_EQ(*alef_maksura->forms, (client::bidi::Forms{0xFEEF, 0xFEEF, 0xFEF0, 0xFEF0}));
  auto yeh = client::bidi::char_forms(0x064A);
  EXPECT_EQ(yeh->forms->medial, 0xFEF4u);
  // Hamza never joins, so even its final form is the isolated one.
  EXPECT_EQ(client::bidi::char_forms(0x0621)->forms->final, 0xFE80u);
  // A transparent mark has a type but no forms. It is copied as it is, and the letters around it
  // still join.
  EXPECT_EQ(client::bidi::char_forms(0x0670)->type, JoiningType::Transparent);
  EXPECT_FALSE(client::bidi::char_forms(0x0670)->forms);
  // These have no entry at all, so they stay as they are and break the joining. The zero width
  // joiner, 200D, is one of them, in line with its case above.
  for (char32_t c : {0x063Bu, 0x063Fu, 0x0620u, 0x0660u, 0x0671u, 0x0679u, 0x200Du, 0x61u})
    EXPECT_FALSE(client::bidi::char_forms(c)) << std::hex << static_cast<uint32_t>(c);
}

TEST(Reshape, MalformedInputGivesValidText) {
  // One valid letter, a byte that can never occur, and a lead byte cut short by the line break.
  // The second line has an overlong form and an encoded surrogate.
  const std::string in = std::string("\xD8\xA8") + "\xFF" + "\xD8" + "\n\xC0\xAF\xED\xA0\x80";
  auto out = client::bidi::bidi_reshape(in);
  ASSERT_TRUE(out);
  EXPECT_TRUE(client::bidi::is_valid_utf8(*out));
  // Each bad byte gives its own U+FFFD, two for C0 AF and three for ED A0 80. The cut-off lead
  // byte must not swallow the line break. The first line is reversed because of its letter, while
  // the second has only neutrals and keeps its order.
  EXPECT_EQ(u8(u32(*out)), u8(U"\uFFFD\uFFFD\uFE8F\n\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"));
}

}  // namespace
