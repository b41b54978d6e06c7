/*
 * Turns comment text into blocks of spans and rewrites it for the toolbar. parse cuts the body
 * into lines, split_marker takes off a list marker, and parse_spans divides what is left into
 * links first and bold second. apply_markup hands the selection to one of three edit functions,
 * which return a new body with a new selection. Selections count code points while strings are cut
 * at bytes, so offsets are limited and converted before a cut. parse and apply_markup pass the
 * text through valid_utf8_view first, and the steps after it work on that result.
 */
#include "client/markdown/markdown.h"

#include "platform/desktop/url_opener.h"

#include "client/bidi/shaping.h"
#include "client/bidi/utf8.h"

namespace client::markdown {
namespace {

using bidi::next_code_point;

std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    if (!bidi::is_white_space(next_code_point(s, j))) break;
    i = j;
  }
  return s.substr(i);
}

std::string_view trim(std::string_view s) {
  s = trim_start(s);
  // end is the offset just past the last code point that is not white space, so one forward pass
  // is enough and nothing is decoded backwards. For "a b " it finishes at 3; for white space alone
  // it stays 0.
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    if (!bidi::is_white_space(next_code_point(s, i))) end = i;
  }
  return s.substr(0, end);
}

// Only s is folded, so lower_prefix must already be in lower case.
bool starts_with_ci(std::string_view s, std::string_view lower_prefix) {
  if (s.size() < lower_prefix.size()) return false;
  for (size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

Span text_span(std::string_view s) { return {Span::Kind::Text, std::string(s), {}}; }

// Byte offset of character index k (k no more than the character count).
size_t byte_of(std::string_view s, size_t k) {
  size_t i = 0;
  for (; k > 0 && i < s.size(); --k) next_code_point(s, i);
  return i;
}

struct Selection {
  size_t i;
  size_t j;
};

// A backward selection is swapped and both ends are capped at the character count: 9 and 2 in a
// five-character body give 2 and 5.
Selection ordered(std::string_view body, size_t start, size_t end) {
  const size_t n = bidi::code_point_count(body);
  size_t i = std::min(start, end);
  size_t j = std::max(start, end);
  return {std::min(i, n), std::min(j, n)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Inline markup

bool is_safe_url(std::string_view url) {
  // Text without a scheme is refused, as is any scheme but the three below; their letter case does
  // not matter.
  const std::string_view u = trim(url);
  if (u.empty()) return false;
  return starts_with_ci(u, "http://") || starts_with_ci(u, "https://") || starts_with_ci(u, "mailto:");
}

bool open_link(std::string_view url) {
  if (!is_safe_url(url)) return false;
  // A value in the returned optional counts as failure, hence the negation.
  return !platform::desktop::open_url(std::string(trim(url))).has_value();
}

std::optional<LinkMatch> find_link(std::string_view line, size_t from) {
  const size_t n = line.size();
  size_t p = from;
  while ((p = line.find('[', p)) != std::string_view::npos) {
    size_t q = p + 1;
    while (q < n && line[q] != '[' && line[q] != ']') ++q;
    // No bracket follows p at all, so no later start can match either.
    if (q == n) return std::nullopt;
    // A label may hold no bracket and may not be empty. Resuming at q lets an inner bracket open
    // its own link: "[a[b](u)" fails at 0, then matches from 2 to 8 with label "b".
    if (line[q] == '[' || q == p + 1 || q + 1 >= n || line[q + 1] != '(') {
      p = q;
      continue;
    }
    const size_t u = q + 2;
    size_t r = u;
    while (r < n && line[r] != '(' && line[r] != ')') ++r;
    // The search resumes at the closing bracket, not at r, because the text read as a url may hold
    // a link: in "[a](b[c](d)" the second parenthesis ends the first attempt and "[c](d)" is still
    // found.
    if (r == n || line[r] == '(' || r == u) {
      p = q;
      continue;
    }
    return LinkMatch{p, r + 1, line.substr(p + 1, q - p - 1), line.substr(u, r - u)};
  }
  return std::nullopt;
}

void push_bold_spans(std::string_view text, std::vector<Span>& out) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find("**", pos);
    // Searching from open + 3 demands at least one byte between the markers, so "****" stays text
    // and "***a**" gives a bold "*a". Without a closing pair, the opening asterisks stay in the
    // text as written.
    const size_t close = open == std::string_view::npos ? open : text.find("**", open + 3);
    if (close == std::string_view::npos) {
      out.push_back(text_span(text.substr(pos)));
      return;
    }
    if (open > pos) out.push_back(text_span(text.substr(pos, open - pos)));
    out.push_back({Span::Kind::Bold, std::string(text.substr(open + 2, close - open - 2)), {}});
    pos = close + 2;
  }
}

std::vector<Span> parse_spans(std::string_view line) {
  std::vector<Span> out;
  size_t pending = 0;  // start of the text not yet turned into spans
  // The pieces between links go to push_bold_spans one at a time, so a bold pair cannot reach
  // across a link, and asterisks in a label stay literal. A refused url leaves pending where it
  // was, so that match goes out with the next piece.
  for (auto m = find_link(line, 0); m; m = find_link(line, m->end)) {
    if (!is_safe_url(m->url)) continue;  // the whole match stays ordinary text
    push_bold_spans(line.substr(pending, m->begin - pending), out);
    out.push_back({Span::Kind::Link, std::string(m->label), std::string(m->url)});
    pending = m->end;
  }
  push_bold_spans(line.substr(pending), out);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Blocks

std::optional<std::pair<uint8_t, DigitScript>> digit_value(char32_t c) {
  if (c >= U'0' && c <= U'9') return std::pair{static_cast<uint8_t>(c - U'0'), DigitScript::Ascii};
  if (c >= 0x6F0 && c <= 0x6F9) return std::pair{static_cast<uint8_t>(c - 0x6F0), DigitScript::ExtendedArabicIndic};
  if (c >= 0x660 && c <= 0x669) return std::pair{static_cast<uint8_t>(c - 0x660), DigitScript::ArabicIndic};
  return std::nullopt;
}

std::optional<LeadingNumber> leading_number(std::string_view s) {
  LeadingNumber r;
  bool any = false;
  for (size_t i = 0; i < s.size();) {
    size_t j = i;
    const auto d = digit_value(next_code_point(s, j));
    if (!d) break;
    if (any && d->second != r.script) return std::nullopt;
    if (!any) r.script = d->second;
    any = true;
    // The 64-bit product cannot wrap, as r.value fits 32 bits: 4294967295 is accepted, 4294967296
    // gives none.
    const uint64_t v = uint64_t{r.value} * 10 + d->first;
    if (v > UINT32_MAX) return std::nullopt;
    r.value = static_cast<uint32_t>(v);
    // length counts bytes, not digits: two Arabic-Indic digits make 4, which is what split_marker
    // needs for its cut.
    r.length = i = j;
  }
  if (!any) return std::nullopt;
  return r;
}

// indent and rest are views into line and live no longer than its text. "  12) a" gives an indent
// of two spaces, number 12 and rest "a". The space after the marker is required, so "-a" and
// "12.a" stay Plain.
LineMarker split_marker(std::string_view line) {
  LineMarker m;
  const std::string_view rem = trim_start(line);
  m.indent = line.substr(0, line.size() - rem.size());
  m.rest = rem;
  if (rem.starts_with("- ") || rem.starts_with("* ")) {
    m.kind = LineMarker::Kind::Bullet;
    m.rest = trim_start(rem.substr(2));
    return m;
  }
  if (auto num = leading_number(rem)) {
    const std::string_view after = rem.substr(num->length);
    if (after.size() >= 2 && (after.starts_with(". ") || after.starts_with(") "))) {
      m.kind = LineMarker::Kind::Numbered;
      m.number = num->value;
      m.rest = trim_start(after.substr(2));
    }
  }
  return m;
}

std::vector<Block> parse(std::string_view raw) {
  std::string store;
  // store must live as long as body, which may point into it.
  const std::string_view body = bidi::valid_utf8_view(raw, store);
  std::vector<Block> blocks;
  for (size_t start = 0; start < body.size();) {
    size_t nl = body.find('\n', start);
    // A newline ends a line and does not start another: "a\n" gives one block, "a\n\n" a second,
    // Blank one, and an empty body none.
    const size_t next = nl == std::string_view::npos ? body.size() : nl + 1;
    std::string_view line = body.substr(start, (nl == std::string_view::npos ? body.size() : nl) - start);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    start = next;
    Block b;
    if (trim(line).empty()) {
      b.kind = Block::Kind::Blank;
    } else {
      const LineMarker m = split_marker(line);
      switch (m.kind) {
        case LineMarker::Kind::Bullet:
          b.kind = Block::Kind::Bullet;
          b.spans = parse_spans(m.rest);
          break;
        case LineMarker::Kind::Numbered:
          b.kind = Block::Kind::Numbered;
          b.number = m.number;
          b.spans = parse_spans(m.rest);
          break;
        case LineMarker::Kind::Plain:
          // The whole line is used instead of m.rest, so a paragraph keeps its leading white
          // space.
          b.spans = parse_spans(line);
          break;
      }
    }
    blocks.push_back(std::move(b));
  }
  return blocks;
}

std::string number_in(uint32_t n, bool rtl) {
  std::string ascii = std::to_string(n);
  if (!rtl) return ascii;
  std::string out;
  // '0' is 0x30, and 0x30 + 0x6C0 is 0x6F0, the first Extended Arabic-Indic digit; '7' becomes
  // 0x6F7. The digits keep their order.
  for (char d : ascii) bidi::append_utf8(out, static_cast<char32_t>(d) + 0x6C0);
  return out;
}

std::optional<std::string> marker_text(const Block& block, bool rtl) {
  switch (block.kind) {
    case Block::Kind::Bullet:
      return "\u2022";
    case Block::Kind::Numbered:
      // The marker ends in a full stop even when the source line used a parenthesis.
      return number_in(block.number, rtl) + ".";
    default:
      return std::nullopt;
  }
}

bidi::Dir block_direction(const Block& block) {
  // One right-to-left span anywhere decides for the block, whatever comes first. Only the visible
  // text counts, not a link's url, and a block without spans is Ltr.
  for (const Span& s : block.spans)
    if (bidi::contains_rtl(s.text)) return bidi::Dir::Rtl;
  return bidi::Dir::Ltr;
}

// ---------------------------------------------------------------------------------------------
// Toolbar edits

MarkupResult wrap_selection(std::string_view body, size_t start, size_t end) {
  const auto [i, j] = ordered(body, start, end);
  const size_t bi = byte_of(body, i);
  // Counting on from bi spares a second walk over the start of the body.
  const size_t bj = bi + byte_of(body.substr(bi), j - i);
  MarkupResult r;
  r.body.reserve(body.size() + 4);
  r.body.append(body.substr(0, bi)).append("**").append(body.substr(bi, bj - bi)).append("**").append(body.substr(bj));
  // A bare cursor lands between the two new pairs, ready for typing; a selection leaves it after
  // the closing pair. Wrapping 1..2 of "abc" gives "a**b**c" with the cursor at 6.
  r.start = r.end = i == j ? i + 2 : j + 4;
  return r;
}

MarkupResult apply_link(std::string_view body, size_t start, size_t end) {
  const auto [i, j] = ordered(body, start, end);
  const size_t bi = byte_of(body, i);
  const size_t bj = bi + byte_of(body.substr(bi), j - i);
  const std::string_view label = i == j ? std::string_view("text") : body.substr(bi, bj - bi);
  MarkupResult r;
  r.body.reserve(body.size() + label.size() + 8);
  r.body.append(body.substr(0, bi)).append("[").append(label).append("](url)").append(body.substr(bj));
  // The part still to be filled in comes back selected: the placeholder label for a bare cursor,
  // otherwise "url". With "abc" selected from 0, "[abc](url)" returns 6..9.
  if (i == j) {
    r.start = i + 1;
    r.end = i + 5;
  } else {
    const size_t len = j - i;
    r.start = i + len + 3;
    r.end = i + len + 6;
  }
  return r;
}

MarkupResult apply_line_marker(std::string_view body, size_t start, size_t end, bool numbered) {
  const auto [i, j] = ordered(body, start, end);
  struct Line {
    size_t byte_begin, byte_end, char_begin, char_end;
  };
  std::vector<Line> lines;
  {
    // Each line is recorded in bytes for cutting and in characters for comparing with the
    // selection, its newline left out of both. The last line is pushed after the loop, so even an
    // empty body has one.
    Line cur{0, 0, 0, 0};
    size_t chars = 0;
    for (size_t b = 0; b < body.size();) {
      if (body[b] == '\n') {
        cur.byte_end = b;
        cur.char_end = chars;
        lines.push_back(cur);
        ++b;
        ++chars;
        cur = {b, b, chars, chars};
        continue;
      }
      next_code_point(body, b);
      ++chars;
    }
    cur.byte_end = body.size();
    cur.char_end = chars;
    lines.push_back(cur);
  }
  size_t first = lines.size();
  size_t last = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    // Both ends are inclusive, so a selection that stops at the very start of a line takes that
    // line in. As i and j are capped at the body's length, at least one line matches and first
    // never exceeds last.
    if (lines[k].char_begin <= j && lines[k].char_end >= i) {
      first = std::min(first, k);
      last = k;
    }
  }
  const bool multi = last > first;
  const auto wanted = numbered ? LineMarker::Kind::Numbered : LineMarker::Kind::Bullet;
  std::vector<LineMarker> markers;
  markers.reserve(last - first + 1);
  // The edit is a toggle: markers are removed only if each line that counts already has the wanted
  // kind. Lines without content are passed over in a multi-line selection, but a lone empty line
  // counts and so receives a marker.
  bool already = true;
  for (size_t k = first; k <= last; ++k) {
    const Line& l = lines[k];
    markers.push_back(split_marker(body.substr(l.byte_begin, l.byte_end - l.byte_begin)));
    const LineMarker& m = markers.back();
    if (multi && trim(m.rest).empty()) continue;
    if (m.kind != wanted) already = false;
  }

  MarkupResult r;
  r.body.reserve(body.size() + 4 * markers.size() + 8);
  r.body.append(body.substr(0, lines[first].byte_begin));
  uint32_t counter = 1;
  for (size_t k = first; k <= last; ++k) {
    const LineMarker& m = markers[k - first];
    if (k > first) r.body.push_back('\n');
    r.body.append(m.indent);
    // Old markers are dropped by writing only indent and rest, so a bullet turns into a number
    // instead of gaining one. Empty lines take no number: "x\n\ny" becomes "1. x\n\n2. y".
    if (!already && !(multi && trim(m.rest).empty())) {
      if (numbered) {
        r.body.append(std::to_string(counter++)).append(". ");
      } else {
        r.body.append("- ");
      }
    }
    r.body.append(m.rest);
  }
  // Counted before the tail is added, so the cursor ends up at the end of the last edited line.
  const size_t cursor = bidi::code_point_count(r.body);
  r.body.append(body.substr(lines[last].byte_end));
  r.start = r.end = std::min(cursor, bidi::code_point_count(r.body));
  return r;
}

MarkupResult apply_markup(std::string_view raw, size_t start, size_t end, MarkupAction action) {
  std::string store;
  const std::string_view body = bidi::valid_utf8_view(raw, store);
  switch (action) {
    case MarkupAction::Bold:
      return wrap_selection(body, start, end);
    case MarkupAction::Link:
      return apply_link(body, start, end);
    case MarkupAction::BulletList:
      return apply_line_marker(body, start, end, false);
    case MarkupAction::NumberedList:
      return apply_line_marker(body, start, end, true);
  }
  // Reached only by a value outside the enum: the text is kept and just the selection is put in
  // order.
  const auto [i, j] = ordered(body, start, end);
  return {std::string(body), i, j};
}

}  // namespace client::markdown
