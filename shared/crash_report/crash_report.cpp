/*
 * Builds panic reports and rewrites their text line by line so that personal paths and tokens
 * become placeholders. sanitize_line first cuts the build prefix, then runs a fixed series of
 * passes, each working on the result of the one before. Most passes pair replace_all with a
 * next_... finder that returns the next match as a byte range. The session token is shared between
 * threads under g_token_mutex and copied into a Redactions value, so matching itself runs without
 * the lock.
 */
#include "shared/crash_report/crash_report.h"

#include <cctype>
#include <cstdint>
#include <mutex>
#include <vector>

#include "shared/panic.h"
#include "shared/sys/env.h"

namespace shared::crash_report {
namespace {

// One UTF-8 code point at byte i: its value and its length. A byte that does not start a valid
// sequence stands for itself (length 1) and matches no class member but "anything else".
struct Cp {
  char32_t c;
  size_t len;
};

// Lies above 0x10FFFF, so it can't collide with a decoded code point.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Needs i < s.size(). A broken sequence gives length 1, so a caller that adds len always moves
// forward and looks at the next byte afresh.
Cp decode(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  size_t len;
  char32_t c;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return {kInvalid, 1};
  }
  if (i + len > s.size()) return {kInvalid, 1};
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {kInvalid, 1};
    c = (c << 6) | (b & 0x3F);
  }
  // min rejects overlong forms: C0 AF would decode to 0x2F, a slash, but 0x2F is below 0x80.
  // Surrogate values are refused as well.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {kInvalid, 1};
  return {c, len};
}

// Unicode White_Space.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// [^/\s\(\)\[\]:,]
bool is_name_char(char32_t c) {
  // kInvalid passes this test, so a folder name with broken UTF-8 in it is still matched as a
  // whole.
  return !(c == '/' || c == '(' || c == ')' || c == '[' || c == ']' || c == ':' || c == ',' || is_space(c));
}
// [^\/\\\s\(\)\[\]:,]
bool is_win_name_char(char32_t c) { return c != '\\' && is_name_char(c); }
// [^/\s]
bool is_segment_char(char32_t c) { return c != '/' && !is_space(c); }

// End of the run of code points from i that satisfy pred.
template <class Pred>
size_t run_end(std::string_view s, size_t i, Pred pred) {
  while (i < s.size()) {
    const Cp cp = decode(s, i);
    if (!pred(cp.c)) break;
    i += cp.len;
  }
  return i;
}

// Replaces every non-overlapping match, leftmost first. `next(s, from)` gives the next match
// [begin, end) at or after `from`, or begin == npos.
struct Match {
  size_t begin = std::string_view::npos;
  size_t end = 0;
};
// The finder gets the whole string and an offset, so it can look at the character before a match.
// It must return a non-empty range, or the loop would stand still. Inserted replacements are not
// searched again within the same pass.
template <class Next>
void replace_all(std::string& s, std::string_view replacement, Next next) {
  Match m = next(s, 0);
  if (m.begin == std::string_view::npos) return;  // the common case: nothing to copy
  std::string out;
  out.reserve(s.size() + 16);
  size_t pos = 0;
  while (m.begin != std::string_view::npos) {
    out.append(s, pos, m.begin - pos);
    out.append(replacement);
    pos = m.end;
    m = next(s, pos);
  }
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

// "<prefix><name>(/|$)" for a fixed literal prefix.
Match next_named_folder(std::string_view s, size_t from, std::string_view prefix) {
  for (size_t k = s.find(prefix, from); k != std::string_view::npos; k = s.find(prefix, k + 1)) {
    const size_t a = k + prefix.size();
    const size_t e = run_end(s, a, is_name_char);
    if (e == a) continue;
    // The name may also end the text. The replacement ends in a slash either way, so "/home/anna"
    // becomes "/home/<user>/".
    if (e == s.size()) return {k, e};
    if (s[e] == '/') return {k, e + 1};
  }
  return {};
}

// One or more path segments, the project's dependency folder ".deps", one more segment and "/".
Match next_package_cache(std::string_view s, size_t from) {
  // Cheap test that spares lines without the dependency folder the segment scan below.
  if (s.find("/.deps/", from) == std::string_view::npos) return {};
  std::vector<size_t> bounds;
  size_t i = from;
  while (i < s.size()) {
    if (s[i] != '/') {
      i += decode(s, i).len;
      continue;
    }
    // Collects the start of each segment in one unbroken path. "/a/b/.deps/lib/x.h" gives 0, 2, 4,
    // 10 and 14.
    bounds.clear();
    size_t j = i;
    while (j < s.size() && s[j] == '/') {
      const size_t r = run_end(s, j + 1, is_segment_char);
      if (r == j + 1) break;
      bounds.push_back(j);
      j = r;
    }
    if (bounds.empty()) {
      ++i;
      continue;
    }
    // Tries the last ".deps" first, so nested ones are swallowed by one match. Index 0 is left out
    // because at least one segment must come before the folder. In the example above, offset 4
    // fits and the match is [0, 15), which leaves "<deps>/x.h".
    for (size_t b = bounds.size(); b-- > 1;) {
      const size_t at = bounds[b];
      if (s.compare(at, 7, "/.deps/") != 0) continue;
      const size_t r = run_end(s, at + 7, is_segment_char);
      if (r > at + 7 && r < s.size() && s[r] == '/') return {i, r + 1};
    }
    // A later start inside this path would need the same ".deps" folder, so the whole path can be
    // skipped.
    i = j;
  }
  return {};
}

// "/usr/include/c++/" + hexadecimal digits + "/" (the compiler's own headers).
Match next_toolchain(std::string_view s, size_t from) {
  static constexpr std::string_view kPrefix = "/usr/include/c++/";
  for (size_t k = s.find(kPrefix, from); k != std::string_view::npos; k = s.find(kPrefix, k + 1)) {
    size_t e = k + kPrefix.size();
    while (e < s.size() && std::isxdigit(static_cast<unsigned char>(s[e]))) ++e;
    // "/usr/include/c++/13/vector" matches up to the slash after 13 and becomes "<gcc>/vector".
    if (e > k + kPrefix.size() && e < s.size() && s[e] == '/') return {k, e + 1};
  }
  return {};
}

// Case-insensitive letter matching as a Unicode case-folding engine does: long s folds to s,
// the Kelvin sign to k.
bool folds_to(char32_t c, char lower) {
  if (c < 0x80) return static_cast<char>(c | 0x20) == lower && std::isalpha(static_cast<int>(c));
  return (lower == 's' && c == 0x017F) || (lower == 'k' && c == 0x212A);
}

// (?i)[a-z]:\\Users\\[^\/\\\s\(\)\[\]:,]+(\\|$)
Match next_windows_home(std::string_view s, size_t from) {
  for (size_t k = s.find(":\\", from); k != std::string_view::npos; k = s.find(":\\", k + 1)) {
    // The drive letter is the code point just before the colon (1 to 3 bytes).
    size_t begin = std::string_view::npos;
    for (size_t back = 1; back <= 3 && back <= k; ++back) {
      const size_t at = k - back;
      // Bytes before from belong to the previous match and must not be used twice.
      if (at < from) break;
      const Cp cp = decode(s, at);
      // The length must equal the distance to the colon; otherwise the bytes at this offset are
      // not one code point ending just before it.
      if (cp.len == back && cp.c != kInvalid) {
        const bool letter = (cp.c < 0x80 && std::isalpha(static_cast<int>(cp.c))) || cp.c == 0x017F || cp.c == 0x212A;
        if (letter) begin = at;
        break;
      }
    }
    if (begin == std::string_view::npos) continue;
    // Steps over the colon and the backslash, then compares by code point, since a folded letter
    // can take more than one byte.
    size_t i = k + 2;
    bool ok = true;
    for (char want : std::string_view("users")) {
      if (i >= s.size()) {
        ok = false;
        break;
      }
      const Cp cp = decode(s, i);
      if (!folds_to(cp.c, want)) {
        ok = false;
        break;
      }
      i += cp.len;
    }
    if (!ok || i >= s.size() || s[i] != '\\') continue;
    const size_t e = run_end(s, i + 1, is_win_name_char);
    if (e == i + 1) continue;
    if (e == s.size()) return {begin, e};
    if (s[e] == '\\') return {begin, e + 1};
  }
  return {};
}

// "Bearer" (any case, not inside a word), white space, then the credential up to white space.
Match next_bearer(std::string_view s, size_t from) {
  for (size_t k = from; k + 6 < s.size(); ++k) {
    bool word = true;
    // Setting bit 0x20 turns an ASCII capital into its small letter, which makes the comparison
    // ignore case.
    for (size_t q = 0; q < 6 && word; ++q) word = static_cast<char>(s[k + q] | 0x20) == "bearer"[q];
    if (!word) continue;
    if (k > 0 && std::isalnum(static_cast<unsigned char>(s[k - 1]))) continue;
    const size_t a = run_end(s, k + 6, is_space);
    if (a == k + 6) continue;
    const size_t e = run_end(s, a, [](char32_t c) { return !is_space(c); });
    if (e == a) continue;
    // The word itself is part of the match: "Bearer abc123 end" becomes "<token> end".
    return {k, e};
  }
  return {};
}

// True when a path begins at byte k: the start of the text, or after a character that cannot
// be part of a path segment.
bool path_starts_at(std::string_view s, size_t k) {
  // In "x=/media/usb" the path begins at the slash, after the equals sign. In "/mnt/media/usb" the
  // slash before "media" follows a "t" and is only a separator inside a longer path.
  if (k == 0) return true;
  size_t b = k - 1;
  while (b > 0 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
  const Cp cp = decode(s, b);
  return cp.len != k - b || !is_segment_char(cp.c) || cp.c == '"' || cp.c == '\'' || cp.c == '(' || cp.c == '=' ||
         cp.c == ':' || cp.c == ',';
}

// "/media/NAME(/|$)" or "/run/media/NAME(/|$)" where the path begins; NAME becomes <user>.
Match next_media(std::string_view s, size_t from) {
  for (size_t k = s.find("/media/", from); k != std::string_view::npos; k = s.find("/media/", k + 1)) {
    size_t begin = k;
    // "/run" is taken in only when it starts a path itself and was not consumed by the previous
    // match. Otherwise the "n" before "/media/" makes the second test fail and the place is
    // skipped.
    if (k >= 4 && s.compare(k - 4, 4, "/run") == 0 && k - 4 >= from && path_starts_at(s, k - 4)) {
      begin = k - 4;
    } else if (!path_starts_at(s, k)) {
      continue;
    }
    const size_t a = k + 7;
    const size_t e = run_end(s, a, is_name_char);
    if (e == a) continue;
    if (e == s.size()) return {begin, e};
    if (s[e] == '/') return {begin, e + 1};
  }
  return {};
}

// The literal folder `needle` where a path begins, followed by "/" or the end.
Match next_folder(std::string_view s, size_t from, std::string_view needle) {
  for (size_t k = s.find(needle, from); k != std::string_view::npos; k = s.find(needle, k + 1)) {
    if (!path_starts_at(s, k)) continue;
    // The needle must have no trailing slash, because the slash is looked for behind it. That
    // check also keeps "/srv/anna" from matching in "/srv/annabel".
    const size_t e = k + needle.size();
    if (e == s.size()) return {k, e};
    if (s[e] == '/') return {k, e + 1};
  }
  return {};
}

// Drops the path in front of the first marker but keeps the text before that path: "at
// /build/x/zorvy_vemu/a.cpp" becomes "at zorvy_vemu/a.cpp". A line without a slash or backslash
// before the marker has no prefix to cut and is returned unchanged.
std::string workspace_cut(std::string_view line) {
  const size_t m = line.find(kWorkspaceMarker);
  if (m == std::string_view::npos || m == 0) return std::string(line);
  const std::string_view before = line.substr(0, m);
  if (before.find_first_of("/\\") == std::string_view::npos) return std::string(line);
  size_t boundary_end = 0;  // bytes kept in front of the marker
  for (size_t i = 0; i < m;) {
    const Cp cp = decode(line, i);
    i += cp.len;
    // The last space, quote or opening parenthesis before the marker is where the path is taken to
    // begin.
    if (is_space(cp.c) || cp.c == '"' || cp.c == '\'' || cp.c == '(') boundary_end = i;
  }
  std::string out(line.substr(0, boundary_end));
  out.append(line.substr(m));
  return out;
}

std::mutex g_token_mutex;
// Callers hold g_token_mutex for as long as they use the returned reference.
std::string& token_slot() {
  static std::string token;
  return token;
}

// $HOME without trailing slashes when it lies outside /home; else empty.
std::string foreign_home(const std::string& home) {
  std::string h = home;
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  // A home of "/" or a relative one gives empty; as a needle, "/" would match at path separators
  // rather than at a home folder.
  if (h.size() < 2 || h.front() != '/') return {};
  // Paths under /home are already covered by the fixed "/home/" pattern.
  if (h == "/home" || h.starts_with("/home/")) return {};
  return h;
}

}  // namespace

Redactions current_redactions() {
  Redactions r;
  r.home = sys::env_var("HOME").value_or("");
  std::lock_guard lk(g_token_mutex);
  r.session_token = token_slot();
  return r;
}

// Empty text counts as blank, since the run ends at 0, which is also its size.
bool is_blank(std::string_view text) { return run_end(text, 0, is_space) == text.size(); }

void set_session_token(std::string token) {
  std::lock_guard lk(g_token_mutex);
  token_slot() = std::move(token);
}

std::string panic_message(const std::exception_ptr& payload) {
  // Rethrowing a null exception_ptr is undefined, so it is answered before the try block.
  if (!payload) return "<non-string panic payload>";
  try {
    std::rethrow_exception(payload);
  } catch (const Panic& p) {
    return p.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    // A thrown char pointer may be null, and building a std::string from null is undefined.
    return s ? std::string(s) : std::string("<non-string panic payload>");
  } catch (...) {
  }
  return "<non-string panic payload>";
}

std::string format_panic_report(std::string_view message, std::string_view location, std::string_view thread,
                                std::string_view version, std::string_view platform, std::string_view backtrace) {
  // The arguments go in as given; no sanitising happens here.
  std::string out;
  out.reserve(40 + message.size() + location.size() + thread.size() + version.size() + platform.size() +
              backtrace.size());
  out.append("Panic: ").append(message);
  out.append("\nLocation: ").append(location);
  out.append("\nThread: ").append(thread);
  out.append("\nClient: v").append(version).append(" (").append(platform).append(")\n\n");
  out.append(backtrace);
  return out;
}

std::string sanitize_line(std::string_view line, const Redactions& r) {
  std::string s = workspace_cut(line);
  // Runs before the home passes so that a cache below a foreign home vanishes whole. With home
  // "/srv/anna", "/srv/anna/p/.deps/lib/x.h" becomes "<deps>/x.h"; the other order would leave
  // "<home><deps>/x.h".
  replace_all(s, "<deps>/", next_package_cache);
  replace_all(s, "<gcc>/", next_toolchain);
  replace_all(s, "/home/<user>/", [](std::string_view t, size_t f) { return next_named_folder(t, f, "/home/"); });
  replace_all(s, "/Users/<user>/", [](std::string_view t, size_t f) { return next_named_folder(t, f, "/Users/"); });
  replace_all(s, "C:\\Users\\<user>\\", next_windows_home);
  // Removable media are mounted under the user's name (also /run/media/NAME).
  std::string media_out;
  {
    // Keeps "/run" in front when it was matched.
    Match m = next_media(s, 0);
    // Done by hand because replace_all inserts one fixed text, while here the replacement depends
    // on which form was matched.
    if (m.begin != std::string_view::npos) {
      size_t pos = 0;
      while (m.begin != std::string_view::npos) {
        media_out.append(s, pos, m.begin - pos);
        media_out.append(s.compare(m.begin, 4, "/run") == 0 ? "/run/media/<user>/" : "/media/<user>/");
        pos = m.end;
        m = next_media(s, pos);
      }
      media_out.append(s, pos, std::string::npos);
      s = std::move(media_out);
    }
  }
  const std::string home = foreign_home(r.home);
  if (!home.empty()) {
    replace_all(s, "<home>/", [&](std::string_view t, size_t f) { return next_folder(t, f, home); });
  }
  replace_all(s, "<token>", next_bearer);
  // An empty token must not reach the search: find would match it at each position with zero
  // length, and replace_all would never get to the end.
  if (!r.session_token.empty()) {
    replace_all(s, "<token>", [&](std::string_view t, size_t f) {
      const size_t k = t.find(r.session_token, f);
      return k == std::string_view::npos ? Match{} : Match{k, k + r.session_token.size()};
    });
  }
  return s;
}

std::string sanitize_line(std::string_view line) { return sanitize_line(line, current_redactions()); }

std::string sanitize_location(std::string_view location, const Redactions& r) { return sanitize_line(location, r); }
std::string sanitize_location(std::string_view location) { return sanitize_line(location); }

std::string sanitize_backtrace(std::string_view text, const Redactions& r) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    const bool has_lf = lf != std::string_view::npos;
    if (!has_lf) lf = text.size();
    size_t end = lf;
    // Only a CR directly before an LF is dropped; one at the very end of text without an LF stays.
    if (has_lf && end > start && text[end - 1] == '\r') --end;
    out.append(sanitize_line(text.substr(start, end - start), r));
    out.push_back('\n');
    start = has_lf ? lf + 1 : text.size();
  }
  // The loop ends each line with an LF, the last one too, so the extra one is taken off: "a\r\nb"
  // gives "a\nb".
  if ((text.empty() || text.back() != '\n') && !out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Takes one snapshot for the whole text, so all its lines are redacted with the same home and
// token.
std::string sanitize_backtrace(std::string_view text) { return sanitize_backtrace(text, current_redactions()); }

}  // namespace shared::crash_report
