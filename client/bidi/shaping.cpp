/*
 * Turns right-to-left text into presentation forms in visual order, line by line. contains_rtl is
 * the cheap gate: text without a right-to-left character leaves early, and lines without one are
 * only copied. Other lines are decoded, given joined letter forms, split into direction runs,
 * reordered and encoded again. Shaping has to precede reordering because it looks for neighbours
 * in logical order. The mapped variant takes the same path while each step records source indices,
 * which are then composed into spans over the whole input.
 */
#include "client/bidi/shaping.h"

#include "client/bidi/utf8.h"

namespace client::bidi {
namespace {

using JT = JoiningType;

struct Entry {
  JT type;
  char32_t base;  // isolated form; the others follow it in the order isolated, final, initial, medial
};

// U+0621 … U+064A. The presentation forms of this range follow each other in Forms-B, one form
// for the hamza, two for a right-joining letter and four for a dual-joining one.
constexpr JT kNone = JT::Transparent;  // placeholder type for letters without forms (U+063B–U+0640)
constexpr std::array<JT, 0x64A - 0x621 + 1> kBasicTypes = {
    JT::NonJoining,                                                                    // 0621
    JT::RightJoining, JT::RightJoining, JT::RightJoining, JT::RightJoining,            // 0622–0625
    JT::DualJoining,  JT::RightJoining, JT::DualJoining,  JT::RightJoining,            // 0626–0629
    JT::DualJoining,  JT::DualJoining,  JT::DualJoining,  JT::DualJoining, JT::DualJoining,  // 062A–062E
    JT::RightJoining, JT::RightJoining, JT::RightJoining, JT::RightJoining,            // 062F–0632
    JT::DualJoining,  JT::DualJoining,  JT::DualJoining,  JT::DualJoining,             // 0633–0636
    JT::DualJoining,  JT::DualJoining,  JT::DualJoining,  JT::DualJoining,             // 0637–063A
    kNone,            kNone,            kNone,            kNone,           kNone,      // 063B–063F
    kNone,                                                                             // 0640 (own row)
    JT::DualJoining,  JT::DualJoining,  JT::DualJoining,  JT::DualJoining,             // 0641–0644
    JT::DualJoining,  JT::DualJoining,  JT::DualJoining,                               // 0645–0647
    JT::RightJoining, JT::RightJoining, JT::DualJoining,                               // 0648–064A
};

// The gap must not advance the running form code in make_basic, or every later letter would get a
// wrong base.
constexpr bool has_row(char32_t c) { return !(c >= 0x63B && c <= 0x640); }

constexpr std::array<Entry, kBasicTypes.size()> make_basic() {
  std::array<Entry, kBasicTypes.size()> t{};
  char32_t next = 0xFE80;
  for (size_t i = 0; i < t.size(); ++i) {
    const char32_t c = 0x621 + static_cast<char32_t>(i);
    if (!has_row(c)) {
      t[i] = {JT::NonJoining, 0};
      continue;
    }
    const JT type = kBasicTypes[i];
    // Each letter takes the next free codes: U+0621 one from U+FE80, U+0622 to U+0625 two each,
    // U+0626 four and U+0627 two, so U+0628 starts at U+FE8F.
    t[i] = {type, next};
    next += type == JT::DualJoining ? 4 : type == JT::RightJoining ? 2 : 1;
  }
  return t;
}
constexpr auto kBasic = make_basic();
static_assert(kBasic[0x628 - 0x621].base == 0xFE8F);
static_assert(kBasic[0x64A - 0x621].base == 0xFEF1);

// Rearranges the code order into the field order of Forms: beh, base U+FE8F, has initial U+FE91
// and medial U+FE92. A right-joining letter cannot connect onward, so its initial slot repeats the
// isolated form and its medial slot the final one.
constexpr Forms forms_from(JT type, char32_t base) {
  switch (type) {
    case JT::DualJoining:
      return {base, base + 2, base + 3, base + 1};
    case JT::RightJoining:
      return {base, base, base + 1, base + 1};
    default:
      return {base, base, base, base};
  }
}

// Joining type as the neighbours see it: code points without forms are non-joining.
JT joining_of(char32_t c) {
  // The bounds are the lowest and highest code points char_forms knows; a letter added outside
  // them needs this test and the one in shape_joining_from widened.
  if (c < 0x621 || c > 0x6CC) return JT::NonJoining;
  auto f = char_forms(c);
  return f ? f->type : JT::NonJoining;
}

// The caller has already matched the lam. The final ligature sits one code after the isolated one:
// alef U+0627 gives U+FEFB, or U+FEFC when joined to the letter before.
constexpr std::optional<char32_t> lam_alef(char32_t alef, bool final_form) {
  char32_t iso;
  switch (alef) {
    case 0x622: iso = 0xFEF5; break;
    case 0x623: iso = 0xFEF7; break;
    case 0x625: iso = 0xFEF9; break;
    case 0x627: iso = 0xFEFB; break;
    default: return std::nullopt;
  }
  return final_form ? iso + 1 : iso;
}

// A lead byte that may start a right-to-left character: U+0580–U+07FF (D6–DF), U+08A0–U+08FF
// (E0), U+FB1D–U+FEFF (EF) and U+10EC0–U+10EFF (F0). Continuation bytes never match.
constexpr bool rtl_lead(unsigned char b) { return b - 0xD6u < 10u || b == 0xE0 || b == 0xEF || b == 0xF0; }

void decode(std::string_view s, std::vector<char32_t>& out) {
  out.clear();
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(next_code_point(s, i));
}

}  // namespace

std::optional<CharForms> char_forms(char32_t c) {
  if (c >= 0x621 && c <= 0x64A) {
    // U+0640 joins on both sides but has a single shape, so it stands for itself in all four
    // forms.
    if (c == 0x640) return CharForms{JT::DualJoining, Forms{0x640, 0x640, 0x640, 0x640}};
    const Entry& e = kBasic[c - 0x621];
    if (e.base == 0) return std::nullopt;
    return CharForms{e.type, forms_from(e.type, e.base)};
  }
  // The neighbour search steps over these marks, so a mark between two letters does not break
  // their join.
  if ((c >= 0x64B && c <= 0x65F) || c == 0x670) return CharForms{JT::Transparent, std::nullopt};
  switch (c) {
    case 0x67E: return CharForms{JT::DualJoining, forms_from(JT::DualJoining, 0xFB56)};
    case 0x686: return CharForms{JT::DualJoining, forms_from(JT::DualJoining, 0xFB7A)};
    case 0x698: return CharForms{JT::RightJoining, forms_from(JT::RightJoining, 0xFB8A)};
    case 0x6A9: return CharForms{JT::DualJoining, forms_from(JT::DualJoining, 0xFB8E)};
    case 0x6AF: return CharForms{JT::DualJoining, forms_from(JT::DualJoining, 0xFB92)};
    case 0x6CC: return CharForms{JT::DualJoining, forms_from(JT::DualJoining, 0xFBFC)};
    default: return std::nullopt;
  }
}

bool contains_rtl(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (i + 16 <= n) {
      // ORing sixteen bytes shows whether one has its top bit set; a pure ASCII block cannot hold
      // a right-to-left character and is skipped whole.
      unsigned char any = 0;
      for (size_t k = 0; k < 16; ++k) any |= p[i + k];
      if (!(any & 0x80)) {
        i += 16;
        continue;
      }
    }
    const size_t stop = i + 16 < n ? i + 16 : n;
    for (; i < stop; ++i) {
      if (!rtl_lead(p[i])) continue;
      size_t j = i;
      // Decodes on a copy of the index, since i moves bytewise; reading from the whole text lets a
      // character cross the block's end.
      if (is_rtl_char(next_code_point(text, j))) return true;
    }
  }
  return false;
}

namespace {

// shape_joining, noting for each output the index of its first input (and a second one for a
// ligature) in `from` when given.
void shape_joining_from(std::span<const char32_t> c, std::vector<char32_t>& out, std::vector<SourceSpan>* from) {
  const size_t n = c.size();
  const auto note = [&](size_t i, uint8_t count) {
    if (from) from->push_back({static_cast<uint32_t>(i), count, false});
  };
  for (size_t i = 0; i < n;) {
    // Lam and alef become one output for two inputs, so this is tried before the single-letter
    // path, which would emit the lam alone.
    if (c[i] == 0x644 && i + 1 < n) {
      const bool after_dual = i > 0 && joining_of(c[i - 1]) == JT::DualJoining;
      if (auto lig = lam_alef(c[i + 1], after_dual)) {
        out.push_back(*lig);
        note(i, 2);
        i += 2;
        continue;
      }
    }
    const auto cf = c[i] >= 0x621 && c[i] <= 0x6CC ? char_forms(c[i]) : std::nullopt;
    // One note per output keeps `from` parallel to `out`; reshape_line_from indexes it that way.
    note(i, 1);
    if (!cf || !cf->forms) {
      out.push_back(c[i]);
      ++i;
      continue;
    }
    size_t p = i;
    // Stays non-joining when the line's edge comes before any character that is not a mark; the
    // search to the right works alike.
    JT before = JT::NonJoining;
    while (p > 0) {
      const JT t = joining_of(c[--p]);
      if (t != JT::Transparent) {
        before = t;
        break;
      }
    }
    JT after = JT::NonJoining;
    for (size_t q = i + 1; q < n; ++q) {
      const JT t = joining_of(c[q]);
      if (t != JT::Transparent) {
        after = t;
        break;
      }
    }
    // Only a dual-joining letter reaches forward, while both joining types accept a join from
    // before. Beh, alef, beh thus gives initial U+FE91, final U+FE8E and isolated U+FE8F.
    const bool prev_joins = before == JT::DualJoining;
    const bool next_joins = after == JT::RightJoining || after == JT::DualJoining;
    const Forms& f = *cf->forms;
    out.push_back(next_joins ? (prev_joins ? f.medial : f.initial) : (prev_joins ? f.final : f.isolated));
    ++i;
  }
}

}  // namespace

void shape_joining(std::span<const char32_t> c, std::vector<char32_t>& out) { shape_joining_from(c, out, nullptr); }

// Digits and punctuation are passed over, so "12" followed by Hebrew makes a right-to-left line;
// an empty line or one without letters counts as left-to-right.
Dir base_direction(std::span<const char32_t> line) {
  for (char32_t c : line) {
    if (is_rtl_char(c)) return Dir::Rtl;
    if (is_alphabetic(c)) return Dir::Ltr;
  }
  return Dir::Ltr;
}

namespace {

// reorder_bidi_visual, noting for each output its input's index and whether its run was right to
// left in `order` when given.
void reorder_visual_from(std::span<const char32_t> s, std::vector<char32_t>& out, std::vector<SourceSpan>* order) {
  const size_t n = s.size();
  const Dir base = base_direction(s);
  thread_local std::vector<Dir> cls;
  cls.clear();
  cls.reserve(n);
  append_dir_classes(s, cls);
  for (size_t i = 0; i < n;) {
    if (cls[i] != Dir::Neutral) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && cls[j] == Dir::Neutral) ++j;
    // Neutrals between two runs of one direction join them; at a line edge or between opposite
    // directions they take the base direction.
    const Dir fill = i > 0 && j < n && cls[i - 1] == cls[j] ? cls[j] : base;
    for (size_t k = i; k < j; ++k) cls[k] = fill;
    i = j;
  }
  // Runs of one class; emitted in order (left-to-right base) or from the last (right-to-left).
  auto emit = [&](size_t from, size_t to) {
    const bool rtl = cls[from] == Dir::Rtl;
    if (rtl) {
      for (size_t k = to; k > from; --k) out.push_back(s[k - 1]);
    } else {
      out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to));
    }
    // A reversed run notes its indices backwards, matching the characters just pushed: run [2, 5)
    // gives 4, 3, 2.
    if (order)
      for (size_t k = from; k < to; ++k) order->push_back({static_cast<uint32_t>(rtl ? to - 1 - (k - from) : k), 1, rtl});
  };
  if (base == Dir::Ltr) {
    for (size_t i = 0; i < n;) {
      size_t j = i + 1;
      while (j < n && cls[j] == cls[i]) ++j;
      emit(i, j);
      i = j;
    }
  } else {
    // Takes runs from the end: letters A and B, a space and "12" form the runs "AB " and "12" and
    // come out as "12", space, B, A.
    for (size_t j = n; j > 0;) {
      size_t i = j - 1;
      while (i > 0 && cls[i - 1] == cls[j - 1]) --i;
      emit(i, j);
      j = i;
    }
  }
}

}  // namespace

void reorder_bidi_visual(std::span<const char32_t> s, std::vector<char32_t>& out) { reorder_visual_from(s, out, nullptr); }

namespace {

// reshape_line, appending the source of every output code point to `spans` when given (`first`
// is the index of the line's first code point in the whole text).
void reshape_line_from(std::string_view line, std::string& out, std::vector<SourceSpan>* spans, uint32_t first) {
  // Scratch kept per thread: a warm call allocates nothing but the output's growth.
  thread_local std::vector<char32_t> cps, shaped;
  thread_local std::vector<SourceSpan> joined, order;
  decode(line, cps);
  shaped.clear();
  shaped.reserve(cps.size());
  joined.clear();
  order.clear();
  shape_joining_from(cps, shaped, spans ? &joined : nullptr);
  cps.clear();
  reorder_visual_from(shaped, cps, spans ? &order : nullptr);
  for (char32_t c : cps) append_utf8(out, c);
  if (spans)
    for (const SourceSpan& o : order) {
      // Composes the two maps: o.first points into the shaped line, joined leads back to the
      // logical index, and `first` shifts that to the whole text.
      const SourceSpan& j = joined[o.first];
      spans->push_back({first + j.first, j.count, o.rtl});
    }
}

}  // namespace

void reshape_line(std::string_view line, std::string& out) { reshape_line_from(line, out, nullptr, 0); }

namespace {

void reshape_lines(std::string_view text, std::string& out, std::vector<SourceSpan>* spans) {
  // Arabic letters take two bytes in UTF-8 and their presentation forms three, hence the extra
  // half.
  out.reserve(text.size() + text.size() / 2 + 16);
  uint32_t first = 0;  // code points before the line
  for (size_t start = 0;;) {
    const size_t nl = text.find('\n', start);
    const std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Malformed bytes count one each, just as they are written out, so the spans stay one per
    // output code point.
    const auto length = static_cast<uint32_t>(spans ? code_point_count(line) : 0);
    if (contains_rtl(line)) {
      reshape_line_from(line, out, spans, first);
    } else {
      append_valid_utf8(out, line);
      if (spans)
        for (uint32_t k = 0; k < length; ++k) spans->push_back({first + k, 1, false});
    }
    first += length;
    if (nl == std::string_view::npos) break;
    out.push_back('\n');
    if (spans) spans->push_back({first, 1, false});
    ++first;
    start = nl + 1;
  }
}

}  // namespace

std::optional<std::string> bidi_reshape(std::string_view text) {
  if (!contains_rtl(text)) return std::nullopt;
  std::string out;
  reshape_lines(text, out, nullptr);
  return out;
}

std::optional<MappedText> bidi_reshape_mapped(std::string_view text) {
  if (!contains_rtl(text)) return std::nullopt;
  MappedText m;
  reshape_lines(text, m.text, &m.spans);
  return m;
}

std::string shaped_text(std::string_view text) {
  if (auto r = bidi_reshape(text)) return std::move(*r);
  return std::string(text);
}

}  // namespace client::bidi
