/*
 * Turns typed page text into 0-based page indices, or into a SelectionError holding the values its
 * message prints. The text is trimmed, compared with "all", then cut at commas; an item with a
 * dash is split into two ends, and each number goes through parse_one, which trims again and
 * checks it against the page count. The first item that fails ends the parse, so a caller gets a
 * full list or an error, not a partial list.
 */
#include "shared/pdf/page_selection.h"

#include <limits>

#include "shared/pdf/trim.h"

namespace shared::pdf {

std::string SelectionError::message() const {
  switch (kind) {
    case Kind::NothingEntered:
      return "Enter pages to add, e.g. all, 3, 1-14, 1,3,5-7";
    case Kind::NotANumber:
      return "\"" + item + "\" is not a page number";
    case Kind::PageZero:
      return "Pages are numbered from 1";
    case Kind::PastEnd:
      return "Page " + std::to_string(page) + " is past the end (this PDF has " + std::to_string(count) + ")";
    case Kind::Backwards:
      return "Range " + std::to_string(first) + "-" + std::to_string(last) + " runs backwards";
  }
  return {};
}

namespace {

SelectionError error(SelectionError::Kind k) {
  SelectionError e;
  e.kind = k;
  return e;
}

// An optional "+" then decimal digits only, within 64 bits.
bool parse_u64(std::string_view s, uint64_t& out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tested before multiplying so v * 10 + d cannot wrap. With v = 1844674407370955161, the digit
    // 5 still fits (the 64-bit maximum), while 6 lowers the limit to ...160 and is refused; the
    // caller then reports NotANumber, not PastEnd.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

}  // namespace

Result<size_t, SelectionError> parse_one(std::string_view item, size_t count) {
  std::string_view t = trim_unicode(item);
  if (t.empty()) return unexpected(error(SelectionError::Kind::NothingEntered));
  uint64_t n = 0;
  if (!parse_u64(t, n)) {
    SelectionError e = error(SelectionError::Kind::NotANumber);
    e.item = std::string(t);
    return unexpected(std::move(e));
  }
  if (n == 0) return unexpected(error(SelectionError::Kind::PageZero));
  // With a count of 0 each number from 1 up ends here. Past this check n fits in size_t, because
  // count does.
  if (n > count) {
    SelectionError e = error(SelectionError::Kind::PastEnd);
    e.page = n;
    e.count = count;
    return unexpected(std::move(e));
  }
  return static_cast<size_t>(n - 1);
}

Result<std::vector<size_t>, SelectionError> parse_page_selection(std::string_view text, size_t count) {
  std::string_view t = trim_unicode(text);
  std::vector<size_t> out;
  // For a PDF with no pages, "all" gives an empty list rather than an error.
  if (eq_ignore_ascii_case(t, "all")) {
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) out.push_back(i);
    return out;
  }
  if (t.empty()) return unexpected(error(SelectionError::Kind::NothingEntered));
  size_t pos = 0;
  while (true) {
    size_t comma = t.find(',', pos);
    std::string_view raw = t.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    std::string_view item = trim_unicode(raw);
    // Also reached by a trailing or doubled comma: "1," leaves an empty last item, since substr
    // accepts a start equal to the length.
    if (item.empty()) return unexpected(error(SelectionError::Kind::NothingEntered));
    // Splits at the first dash. "1-2-3" leaves "2-3" as the right end, which is not a number, and
    // "-5" has an empty left end.
    size_t dash = item.find('-');
    if (dash != std::string_view::npos) {
      auto a = parse_one(item.substr(0, dash), count);
      if (!a) return unexpected(a.error());
      auto b = parse_one(item.substr(dash + 1), count);
      if (!b) return unexpected(b.error());
      // Equal ends are a valid range of one page. Both ends are 0-based here, so the error adds 1
      // to show them as typed.
      if (*b < *a) {
        SelectionError e = error(SelectionError::Kind::Backwards);
        e.first = *a + 1;
        e.last = *b + 1;
        return unexpected(std::move(e));
      }
      for (size_t i = *a; i <= *b; ++i) out.push_back(i);
    } else {
      auto one = parse_one(item, count);
      if (!one) return unexpected(one.error());
      out.push_back(*one);
    }
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

}  // namespace shared::pdf
