#pragma once
// The comment markdown dialect, one block per line: bold, links, bullet and numbered lists.
// Pure functions: parsing, markers and the toolbar's text edits. Drawing lives elsewhere.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/bidi/direction.h"

namespace client::markdown {

struct Span {
  enum class Kind : uint8_t { Text, Bold, Link };
  Kind kind = Kind::Text;
  std::string text;  // a link's label
  std::string url;   // links only, as written between the parentheses
  bool operator==(const Span&) const = default;
};

struct Block {
  enum class Kind : uint8_t { Paragraph, Bullet, Numbered, Blank };
  Kind kind = Kind::Paragraph;
  uint32_t number = 0;  // Numbered only, as written
  std::vector<Span> spans;
  bool operator==(const Block&) const = default;
};

enum class DigitScript : uint8_t { Ascii, ExtendedArabicIndic, ArabicIndic };

struct LineMarker {
  enum class Kind : uint8_t { Plain, Bullet, Numbered };
  std::string_view indent;
  Kind kind = Kind::Plain;
  uint32_t number = 0;
  std::string_view rest;  // after the marker, leading white space removed
};

enum class MarkupAction : uint8_t { Bold, BulletList, NumberedList, Link };

// Selection in characters (code points); start == end is a cursor.
struct MarkupResult {
  std::string body;
  size_t start = 0;
  size_t end = 0;
  bool operator==(const MarkupResult&) const = default;
};

// Parsing
std::vector<Block> parse(std::string_view body);
std::vector<Span> parse_spans(std::string_view line);
void push_bold_spans(std::string_view text, std::vector<Span>& out);
bool is_safe_url(std::string_view url);
// Opens a link's url, trimmed, in the browser; an unsafe url opens nothing (false).
bool open_link(std::string_view url);

// One link match of the link expression: byte offsets into the line.
struct LinkMatch {
  size_t begin = 0;
  size_t end = 0;  // one past the closing parenthesis
  std::string_view label;
  std::string_view url;
};
// The leftmost link match starting at or after `from`; linear in what it reads.
std::optional<LinkMatch> find_link(std::string_view line, size_t from);

// Line markers
std::optional<std::pair<uint8_t, DigitScript>> digit_value(char32_t c);
// The value of the digits at the start of s, their script and their length in bytes; none when
// s starts with no digit, mixes scripts or overflows 32 bits.
struct LeadingNumber {
  uint32_t value = 0;
  DigitScript script = DigitScript::Ascii;
  size_t length = 0;
};
std::optional<LeadingNumber> leading_number(std::string_view s);
LineMarker split_marker(std::string_view line);

std::string number_in(uint32_t n, bool rtl);
std::optional<std::string> marker_text(const Block& block, bool rtl);
bidi::Dir block_direction(const Block& block);

// The composer's toolbar edits; selections are ordered and limited to the body first.
MarkupResult apply_markup(std::string_view body, size_t start, size_t end, MarkupAction action);
MarkupResult wrap_selection(std::string_view body, size_t i, size_t j);
MarkupResult apply_link(std::string_view body, size_t i, size_t j);
MarkupResult apply_line_marker(std::string_view body, size_t i, size_t j, bool numbered);

}  // namespace client::markdown
