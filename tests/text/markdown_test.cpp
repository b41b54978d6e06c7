/*
 * Pins down the comment markup in both directions: text parsed into blocks and spans for display,
 * and toolbar actions that edit the raw text. Parsing works line by line: split_marker takes off
 * the indent and list marker, and the rest becomes text, bold and link spans. The direction of a
 * block then decides how its marker is drawn. apply_markup takes a selection in code points and
 * returns the new body with the new selection. The last test compares find_link with a regular
 * expression on random lines.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "client/bidi/utf8.h"
#include "client/markdown/markdown.h"
#include "tests/text/u32.h"

namespace {

namespace md = client::markdown;
using md::Block;
using md::MarkupAction;
using md::MarkupResult;
using md::Span;
using text_test::u8;

Span text(std::string s) { return {Span::Kind::Text, std::move(s), {}}; }
Span bold(std::string s) { return {Span::Kind::Bold, std::move(s), {}}; }
Span link(std::string label, std::string url) { return {Span::Kind::Link, std::move(label), std::move(url)}; }

TEST(ParseSpans, Table) {
  const struct {
    const char* in;
    std::vector<Span> out;
  } cases[] = {
      {"a **word** b", {text("a "), bold("word"), text(" b")}},
      {"**open", {text("**open")}},
      {"x ****", {text("x ****")}},
      {"****", {text("****")}},
      {"***x**", {bold("*x")}},
      {"p **b** q **c**", {text("p "), bold("b"), text(" q "), bold("c")}},
      {"see [the score](https://example.org/a) now",
       {text("see "), link("the score", "https://example.org/a"), text(" now")}},
      {"[a](ftp://h/x)", {text("[a](ftp://h/x)")}},
      {"[a](file:///etc/passwd)", {text("[a](file:///etc/passwd)")}},
      {"[a](data:text/html,x)", {text("[a](data:text/html,x)")}},
      {"[a](javascript:alert(1))", {text("[a](javascript:alert(1))")}},
      {"[a](relative/path)", {text("[a](relative/path)")}},
      {"[A](HTTPS://X.ORG)", {link("A", "HTTPS://X.ORG")}},
      {"[m](MailTo:a@b.c)", {link("m", "MailTo:a@b.c")}},
      {"[u]( http://x )", {link("u", " http://x ")}},
      {"[**b**](http://x)", {link("**b**", "http://x")}},
      {"[w](https://x.org/a_(b))", {text("[w](https://x.org/a_(b))")}},
      {"[w](https://x.org/a(b)", {text("[w](https://x.org/a(b)")}},
      {"[[a](http://x)", {text("["), link("a", "http://x")}},
      {"[[a]](http://x)", {text("[[a]](http://x)")}},
      {"[](http://x) []() [a]()", {text("[](http://x) []() [a]()")}},
      {"[a] (http://x)", {text("[a] (http://x)")}},
      {"**[a](ftp://x)**", {bold("[a](ftp://x)")}},
      {"**[a](http://x)**", {text("**"), link("a", "http://x"), text("**")}},
      {"[a](http://x)[b](mailto:y)", {link("a", "http://x"), link("b", "mailto:y")}},
      {"[a [b](http://x)", {text("[a "), link("b", "http://x")}},
      {"[a](ftp://x) [b](http://y)", {text("[a](ftp://x) "), link("b", "http://y")}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(md::parse_spans(c.in), c.out) << c.in;
}

TEST(IsSafeUrl, Table) {
  const struct {
    const char* url;
    bool safe;
  } cases[] = {
      {"http://x", true},       {"https://x", true},     {"http://", true},   {"https://", true},
      {"mailto:", true},        {"MAILTO:a@b", true},    {"  HtTpS://x \n", true},
      {"http:/x", false},       {"https:", false},       {"ftp://x", false},  {"file:///x", false},
      {"javascript:x", false},  {"data:x", false},       {"//x.org", false},  {"x.org", false},
      {"", false},              {"   ", false},          {"\u00A0https://x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(md::is_safe_url(c.url), c.safe) << c.url;
}

// A marker counts only when a space follows it, so 12. and -item are plain and keep their whole
// text in rest. Further spaces after the marker are dropped.
TEST(SplitMarker, Table) {
  using K = md::LineMarker::Kind;
  // The digits of one number must come from a single set: Western, Arabic-Indic (U+0661) or
  // extended Arabic-Indic (U+06F1). A mixture makes the line plain. The value must fit uint32_t:
  // 4294967295 is the largest accepted, and one more makes the line plain instead of wrapping to
  // 0.
  const struct {
    std::string line;
    std::string indent;
    K kind;
    uint32_t number;
    std::string rest;
  } cases[] = {
      {"- item", "", K::Bullet, 0, "item"},
      {"  *   star", "  ", K::Bullet, 0, "star"},
      {"-item", "", K::Plain, 0, "-item"},
      {"\t3) third", "\t", K::Numbered, 3, "third"},
      {"12. x", "", K::Numbered, 12, "x"},
      {"12.", "", K::Plain, 0, "12."},
      {"12.x", "", K::Plain, 0, "12.x"},
      {u8(U"\u0661\u0662. \u0628"), "", K::Numbered, 12, u8(U"\u0628")},
      {u8(U"\u06F1\u06F2) x"), "", K::Numbered, 12, "x"},
      {u8(U"1\u0662. x"), "", K::Plain, 0, u8(U"1\u0662. x")},
      {u8(U"\u0661\u06F2. x"), "", K::Plain, 0, u8(U"\u0661\u06F2. x")},
      {"4294967295. max", "", K::Numbered, 4294967295u, "max"},
      {"4294967296. over", "", K::Plain, 0, "4294967296. over"},
      {"99999999999999999999. over", "", K::Plain, 0, "99999999999999999999. over"},
      {"0. zero", "", K::Numbered, 0, "zero"},
      {"", "", K::Plain, 0, ""},
      {u8(U"\u3000- wide"), u8(U"\u3000"), K::Bullet, 0, "wide"},
  };
  for (const auto& c : cases) {
    const md::LineMarker m = md::split_marker(c.line);
    EXPECT_EQ(m.indent, c.indent) << c.line;
    EXPECT_EQ(m.kind, c.kind) << c.line;
    EXPECT_EQ(m.number, c.number) << c.line;
    EXPECT_EQ(m.rest, c.rest) << c.line;
  }
}

TEST(Parse, BlocksPerLine) {
  using K = Block::Kind;
  // Six lines give six blocks: the carriage return goes together with its newline, empty and
  // space-only lines are Blank, and the final newline starts no seventh block. The paragraph keeps
  // its leading spaces, unlike the text after a list marker.
  const auto blocks = md::parse("- a\r\n\n  \n3) **b**\n  plain [l](http://x)\n* c\n");
  ASSERT_EQ(blocks.size(), 6u);
  EXPECT_EQ(blocks[0], (Block{K::Bullet, 0, {text("a")}}));
  EXPECT_EQ(blocks[1].kind, K::Blank);
  EXPECT_EQ(blocks[2].kind, K::Blank);
  EXPECT_EQ(blocks[3], (Block{K::Numbered, 3, {bold("b")}}));
  EXPECT_EQ(blocks[4], (Block{K::Paragraph, 0, {text("  plain "), link("l", "http://x")}}));
  EXPECT_EQ(blocks[5], (Block{K::Bullet, 0, {text("c")}}));
  EXPECT_TRUE(md::parse("").empty());
  // A lone newline ends one blank line, while empty input has no line at all. A carriage return
  // without a newline after it is ordinary text.
  EXPECT_EQ(md::parse("\n").size(), 1u);
  EXPECT_EQ(md::parse("a\r").at(0).spans, std::vector<Span>{text("a\r")});
  EXPECT_EQ(md::parse("-a").at(0), (Block{K::Paragraph, 0, {text("-a")}}));
}

TEST(Parse, MarkersAndDirection) {
  // One Arabic letter in the visible text is enough for right-to-left, even after Latin words. A
  // link's label counts but its URL does not. The marker follows the direction, not the digits
  // typed: 12 and its Arabic-Indic form both become U+06F1 U+06F2 in a right-to-left block, and
  // the latter becomes 12 in a left-to-right one. A closing parenthesis is drawn as a full stop.
  const struct {
    std::u32string line;
    bool rtl;
    std::u32string marker;  // empty: none
  } cases[] = {
      {U"- x", false, U"\u2022"},
      {U"3) x", false, U"3."},
      {U"12. \u0628\u0628 x", true, U"\u06F1\u06F2."},
      {U"\u0661\u0662. \u0628", true, U"\u06F1\u06F2."},
      {U"\u0661\u0662. x", false, U"12."},
      {U"words \u0628 words", true, U""},
      {U"[\u0628](http://x) y", true, U""},
      {U"x [y](http://x/\u0628)", false, U""},
  };
  for (const auto& c : cases) {
    const auto blocks = md::parse(u8(c.line));
    ASSERT_EQ(blocks.size(), 1u);
    const bool rtl = md::block_direction(blocks[0]) == client::bidi::Dir::Rtl;
    EXPECT_EQ(rtl, c.rtl) << u8(c.line);
    // A paragraph has no marker, so value_or turns the missing value into the table's empty
    // string.
    const auto marker = md::marker_text(blocks[0], rtl);
    EXPECT_EQ(marker.value_or(""), u8(c.marker)) << u8(c.line);
  }
}

TEST(Parse, MalformedBytesBecomeReplacementCharacters) {
  // Each stray byte here gives its own U+FFFD: the cut-off sequence E2 82 becomes two, not one.
  // The stars around C3 and the bullet are still recognised.
  const auto blocks = md::parse("a\xFF**\xC3**\n- \xE2\x82");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].spans, (std::vector<Span>{text(u8(U"a\uFFFD")), bold(u8(U"\uFFFD"))}));
  EXPECT_EQ(blocks[1].spans, (std::vector<Span>{text(u8(U"\uFFFD\uFFFD"))}));
}

TEST(ApplyMarkup, BoldAndLink) {
  // Offsets are code points, may be given backwards, and are cut to the body's length: 9 and 1 in
  // "ab" select "b". Bold puts the cursor after the closing stars, so "abc" gives 3 + 4 = 7, or
  // between the stars when nothing was selected. Link selects the part still to be typed: "url" at
  // 9 to 12 when a label was selected, otherwise the placeholder "text".
  const struct {
    const char* name;
    std::u32string body;
    size_t start, end;
    MarkupAction action;
    std::u32string out;
    size_t out_start, out_end;
  } cases[] = {
      {"bold, empty body", U"", 0, 0, MarkupAction::Bold, U"****", 2, 2},
      {"bold, whole word", U"abc", 0, 3, MarkupAction::Bold, U"**abc**", 7, 7},
      {"bold, backward selection", U"abc", 3, 0, MarkupAction::Bold, U"**abc**", 7, 7},
      {"bold, cursor mid word", U"abc", 1, 1, MarkupAction::Bold, U"a****bc", 3, 3},
      {"bold, past the end", U"ab", 9, 1, MarkupAction::Bold, U"a**b**", 6, 6},
      {"bold, code points", U"\u0628\u0628 x", 0, 2, MarkupAction::Bold, U"**\u0628\u0628** x", 6, 6},
      {"link, selected word", U"see it", 4, 6, MarkupAction::Link, U"see [it](url)", 9, 12},
      {"link, backward", U"see it", 6, 4, MarkupAction::Link, U"see [it](url)", 9, 12},
      {"link, no selection", U"ab", 1, 1, MarkupAction::Link, U"a[text](url)b", 2, 6},
      {"link, empty body", U"", 0, 0, MarkupAction::Link, U"[text](url)", 1, 5},
      {"link, Arabic label", U"\u0628\u0628\u0628", 0, 3, MarkupAction::Link, U"[\u0628\u0628\u0628](url)", 6, 9},
  };
  for (const auto& c : cases) {
    const MarkupResult r = md::apply_markup(u8(c.body), c.start, c.end, c.action);
    EXPECT_EQ(r, (MarkupResult{u8(c.out), c.out_start, c.out_end})) << c.name;
  }
}

TEST(ApplyMarkup, LineMarkers) {
  // The action covers every line the selection touches. If all of those with content already carry
  // the wanted kind, the markers are removed; otherwise each gets one, replacing another kind,
  // with numbers counting from 1. Blank lines among others stay unmarked, but a single empty line
  // does get a marker. The cursor ends after the last touched line: in "a\n- bc\nd" that is 2 + 4
  // = 6.
  const struct {
    const char* name;
    std::u32string body;
    size_t start, end;
    MarkupAction action;
    std::u32string out;
    size_t cursor;
  } cases[] = {
      {"cursor on an empty body", U"", 0, 0, MarkupAction::BulletList, U"- ", 2},
      {"and again", U"- ", 2, 2, MarkupAction::BulletList, U"", 0},
      {"cursor on one line", U"a\nbc\nd", 3, 3, MarkupAction::BulletList, U"a\n- bc\nd", 6},
      {"blank middle line stays unmarked", U"a\n\nb", 0, 4, MarkupAction::BulletList, U"- a\n\n- b", 8},
      {"and again removes the markers", U"- a\n\n- b", 8, 0, MarkupAction::BulletList, U"a\n\nb", 4},
      {"numbers replace bullets, indent kept", U"- a\n  * b", 0, 9, MarkupAction::NumberedList,
       U"1. a\n  2. b", 11},
      {"numbers again remove them", U"1. a\n  2. b", 0, 11, MarkupAction::NumberedList, U"a\n  b", 5},
      {"mixed markers: all get bullets", U"- a\n2. b\nc", 0, 10, MarkupAction::BulletList, U"- a\n- b\n- c", 11},
      {"mixed markers: all get numbers", U"- a\n7) b\nc", 10, 0, MarkupAction::NumberedList,
       U"1. a\n2. b\n3. c", 14},
      {"blank line with a bullet loses it among others", U"a\n- \nb", 0, 6, MarkupAction::BulletList,
       U"- a\n\n- b", 8},
      {"selection ending at a line start touches it", U"a\nb", 0, 2, MarkupAction::BulletList, U"- a\n- b", 7},
      {"only blank lines", U"\n  ", 0, 3, MarkupAction::NumberedList, U"\n  ", 3},
      {"Arabic line", U"\u0628\u0628", 1, 1, MarkupAction::NumberedList, U"1. \u0628\u0628", 5},
      {"untouched lines stay", U"x\n- a\ny", 3, 3, MarkupAction::BulletList, U"x\na\ny", 3},
  };
  for (const auto& c : cases) {
    const MarkupResult r = md::apply_markup(u8(c.body), c.start, c.end, c.action);
    EXPECT_EQ(r, (MarkupResult{u8(c.out), c.cursor, c.cursor})) << c.name;
  }
}

TEST(ApplyMarkup, MalformedBodyGivesValidText) {
  for (auto action : {MarkupAction::Bold, MarkupAction::Link, MarkupAction::BulletList, MarkupAction::NumberedList}) {
    const MarkupResult r = md::apply_markup("a\xF0\x9F\n\xFF", 1, 4, action);
    EXPECT_TRUE(client::bidi::is_valid_utf8(r.body));
    // The end is measured against the returned body, because replacing malformed bytes can change
    // its length.
    EXPECT_LE(r.end, client::bidi::code_point_count(r.body));
  }
}

}  // namespace

namespace {

// The scanner against the link expression itself, on random short lines over the characters
// that matter.
TEST(FindLink, MatchesTheExpression) {
  // Group 1 is the label and group 2 the URL, neither of them empty. No scheme is required, so
  // find_link must report [a](h) too; the refusal of schemes happens after it.
  const std::regex expr(R"(\[([^\[\]]+)\]\(([^()]+)\))");
  const char alphabet[] = "[]()a:h ";
  // The fixed seed gives the same lines on every run, so a failure can be repeated.
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    std::string line(rng() % 24, ' ');
    // The alphabet has 8 characters, so the remainder never picks the terminating zero.
    for (char& c : line) c = alphabet[rng() % 8];
    std::vector<std::tuple<size_t, size_t, std::string, std::string>> want, got;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), expr); it != std::sregex_iterator(); ++it)
      want.emplace_back(it->position(0), it->position(0) + it->length(0), (*it)[1].str(), (*it)[2].str());
    // Searching again from m->end matches how the regex iterator goes on after each match, so both
    // lists hold links that do not overlap.
    for (auto m = md::find_link(line, 0); m; m = md::find_link(line, m->end))
      got.emplace_back(m->begin, m->end, std::string(m->label), std::string(m->url));
    ASSERT_EQ(got, want) << line;
  }
}

}  // namespace
