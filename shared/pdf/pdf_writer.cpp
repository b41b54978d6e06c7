/*
 * Builds a PDF in memory: objects get numbers first and values later, then write() turns them into
 * bytes in number order and notes the offset of each for the cross-reference table. A number taken
 * with reserve() must be given a value with set(), and set_root() must be called, before write()
 * can succeed. Values are written recursively, and a failure deep inside an object travels up as a
 * status until write() prefixes the object number.
 */
#include "shared/pdf/pdf_writer.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace shared::pdf {

Dict& Dict::set(std::string key, Object value) {
  for (auto& e : entries) {
    if (e.key == key) {
      e.value = std::move(value);
      return *this;
    }
  }
  entries.push_back(DictEntry{std::move(key), std::move(value)});
  return *this;
}

// The pointer leads into entries, so appending another key may invalidate it.
const Object* Dict::get(std::string_view key) const {
  for (const auto& e : entries)
    if (e.key == key) return &e.value;
  return nullptr;
}

Ref Document::add(Object obj) {
  Ref r = reserve();
  set(r, std::move(obj));
  return r;
}

Ref Document::add(Stream s) {
  Ref r = reserve();
  set(r, std::move(s));
  return r;
}

std::string float_text(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Shortest round-trip digits, then laid out without an exponent (1e20 → 100000000000000000000).
  char buf[64];
  // Without a precision argument to_chars gives the fewest digits that still round-trip, such as
  // "1.2345e+03" for 1234.5.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string out;
  size_t i = 0;
  if (sci[0] == '-') {
    out = "-";
    i = 1;
  }
  size_t e = sci.find('e');
  std::string digits;
  for (size_t k = i; k < e; ++k)
    if (sci[k] != '.') digits += sci[k];
  // stoi accepts the sign that follows the "e", so "+03" gives 3 and "-02" gives -2.
  int exp = std::stoi(sci.substr(e + 1));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Picks one of three layouts. 1234.5 has digits "12345" and point 4, so the dot goes inside:
  // "1234.5". 0.05 has digits "5" and point -1, so one zero is put after "0.". 1e20 has digits "1"
  // and point 21, so 20 zeros are appended. Zero has point 1 and comes out as "0".
  const int point = exp + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  return out;
}

namespace {

// Append-only buffer whose size doubles as the current file offset, which is why the whole file
// must go through a single Out.
class Out {
 public:
  std::vector<uint8_t> bytes;
  void put(std::string_view s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
  void put(std::span<const uint8_t> s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
  size_t size() const { return bytes.size(); }
};

// Accepts printable ASCII apart from the PDF delimiters and "#". The "#" is excluded because it
// starts a hex escape and would be misread if written plainly.
bool is_regular_name_char(unsigned char c) {
  if (c < 0x21 || c > 0x7E) return false;
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%': case '#':
      return false;
    default:
      return true;
  }
}

// Declared ahead because dictionaries and objects write each other recursively.
Status<> write_object(Out& out, const Object& obj);

Status<> write_dict(Out& out, const Dict& d) {
  out.put("<<");
  for (const auto& e : d.entries) {
    out.put(" /");
    out.put(e.key);
    out.put(" ");
    if (auto st = write_object(out, e.value); !st) return st;
  }
  out.put(" >>");
  return Ok{};
}

Status<> write_object(Out& out, const Object& obj) {
  return std::visit(
      [&](const auto& v) -> Status<> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Null>) {
          out.put("null");
        } else if constexpr (std::is_same_v<T, bool>) {
          out.put(v ? "true" : "false");
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out.put(std::to_string(v));
        } else if constexpr (std::is_same_v<T, Real>) {
          // PDF has no notation for NaN or infinity, so these are refused here, before float_text
          // could put "NaN" or "inf" into the file.
          if (!std::isfinite(v.value)) return fail("a real number must be finite, got " + float_text(v.value));
          out.put(float_text(v.value));
        } else if constexpr (std::is_same_v<T, Name>) {
          out.put("/");
          for (unsigned char c : v.value) {
            if (c == 0) return fail("a name cannot hold a NUL byte");
            if (is_regular_name_char(c)) {
              out.bytes.push_back(c);
            } else {
              // Room for "#", two hex digits and the terminator; a space becomes "#20".
              char hex[4];
              std::snprintf(hex, sizeof hex, "#%02X", c);
              out.put(hex);
            }
          }
        } else if constexpr (std::is_same_v<T, LiteralString>) {
          out.put("(");
          for (unsigned char c : v.value) {
            // Escaping both parentheses keeps an unbalanced one from ending the string early or
            // running it on.
            if (c == '(' || c == ')' || c == '\\') {
              out.bytes.push_back('\\');
              out.bytes.push_back(c);
            } else if (c < 0x20 || c > 0x7E) {
              // Always three octal digits, so a digit that follows is not taken into the escape: a
              // newline and then "1" gives \0121, read back as \012 and "1".
              char oct[6];
              std::snprintf(oct, sizeof oct, "\\%03o", c);
              out.put(oct);
            } else {
              out.bytes.push_back(c);
            }
          }
          out.put(")");
        } else if constexpr (std::is_same_v<T, Ref>) {
          // The generation is fixed at 0, matching the "0 obj" headers that write() emits.
          out.put(std::to_string(v.num) + " 0 R");
        } else if constexpr (std::is_same_v<T, Array>) {
          out.put("[");
          bool first = true;
          for (const auto& item : v) {
            if (!first) out.put(" ");
            first = false;
            if (auto st = write_object(out, item); !st) return st;
          }
          out.put("]");
        } else if constexpr (std::is_same_v<T, Dict>) {
          return write_dict(out, v);
        }
        return Ok{};
      },
      obj.value);
}

}  // namespace

Result<std::vector<uint8_t>> Document::write() const {
  if (root_.num == 0) return fail("the document has no catalog");
  // Numbers start at 1, so this is the last one handed out. Each number up to it gets a table line
  // with a real offset, hence the check that none was left without a value.
  uint32_t count = next_ - 1;
  for (uint32_t n = 1; n <= count; ++n)
    if (!objects_.count(n)) return fail("object " + std::to_string(n) + " was reserved but never written");
  // Number 0 means unset: info may be absent, while an unset root has already been refused above.
  for (Ref r : {root_, info_})
    if (r.num != 0 && !objects_.count(r.num)) return fail("the trailer refers to a missing object");

  Out out;
  // The comment line holds four bytes above 127, the usual sign to transfer tools that the file is
  // binary.
  out.put("%PDF-" + version_ + "\n%\xE2\xE3\xCF\xD3\n");
  std::vector<size_t> offsets(count + 1, 0);
  for (const auto& [num, obj] : objects_) {
    // Taken before the "obj" header is written, because a cross-reference entry must point at the
    // object number itself.
    offsets[num] = out.size();
    out.put(std::to_string(num) + " 0 obj\n");
    if (const auto* o = std::get_if<Object>(&obj)) {
      if (auto st = write_object(out, *o); !st) return fail("object " + std::to_string(num) + ": " + st.error());
    } else {
      const auto& s = std::get<Stream>(obj);
      // Works on a copy so the stored stream stays unchanged in this const method. Setting Length
      // here overrides a caller's value with the real byte count.
      Dict d = s.dict;
      d.set("Length", Object(static_cast<int64_t>(s.data.size())));
      if (auto st = write_dict(out, d); !st) return fail("object " + std::to_string(num) + ": " + st.error());
      out.put("\nstream\n");
      out.put(std::span<const uint8_t>(s.data));
      // The newline before the keyword is not part of the data and is not counted in Length.
      out.put("\nendstream");
    }
    out.put("\nendobj\n");
  }
  size_t xref = out.size();
  // Entry 0 is the head of the free list, so the table has count + 1 entries, as does Size in the
  // trailer.
  out.put("xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n");
  for (uint32_t n = 1; n <= count; ++n) {
    char line[24];
    // Readers find entries by position, so each must be exactly 20 bytes: ten offset digits, five
    // generation digits, the letter, the separators and a space before the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
    out.put(line);
  }
  out.put("trailer\n<< /Size " + std::to_string(count + 1) + " /Root " + std::to_string(root_.num) + " 0 R");
  if (info_.num != 0) out.put(" /Info " + std::to_string(info_.num) + " 0 R");
  out.put(" >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  // The explicit move is needed because bytes is a member of a local, which a plain return would
  // copy.
  return std::move(out.bytes);
}

Result<std::vector<uint8_t>> zlib_compress(std::span<const uint8_t> data, int level) {
  // The worst-case size, so compress2 does not run out of room. cap goes in as the capacity and
  // comes back as the number of bytes written, to which the buffer is then cut.
  uLongf cap = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(cap);
  int rc = compress2(out.data(), &cap, data.data(), static_cast<uLong>(data.size()), level);
  if (rc != Z_OK) return fail(std::string("zlib compression failed: ") + zError(rc));
  out.resize(cap);
  return out;
}

}  // namespace shared::pdf
