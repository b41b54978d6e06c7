/*
 * Answers questions about file paths and reads files for the rest of the client. Kinds are judged
 * by extension alone, while looks_like_pdf and read_whole_file open the file. Path comparisons
 * work on the file system, so two spellings of one file can match.
 */
#include "client/app/file_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "client/history/text_rules.h"
#include "shared/codec/codec.h"
#include "shared/pdf/image_to_pdf.h"

namespace client::app {

namespace fs = std::filesystem;

std::string file_extension(const fs::path& p) {
  const std::string name = p.filename().native();
  const auto dot = name.rfind('.');
  // Hidden files such as ".pdf" have no extension here, and "a.tar.GZ" gives "gz".
  if (dot == std::string::npos || dot == 0 || name == "..") return "";
  std::string ext = name.substr(dot + 1);
  if (!shared::codec::valid_utf8(ext)) return "";
  return history::ascii_lower(ext);
}

FileKind classify_path(const fs::path& p) {
  const std::string ext = file_extension(p);
  if (shared::pdf::is_supported_image(ext)) return FileKind::Picture;
  if (ext == "vemu") return FileKind::Annotation;
  // The fallback for unknown and missing extensions too, so this result does not prove the content
  // is a PDF.
  return FileKind::Pdf;
}

std::optional<std::vector<uint8_t>> read_whole_file(const fs::path& p, int* err) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (err) *err = errno;
    return std::nullopt;
  }
  // Straight into one buffer of the file's size (growing only for a file that grows meanwhile):
  // a score read in pieces copies and faults in its memory several times over.
  struct stat st {};
  std::vector<uint8_t> out;
  // The extra byte leaves room for the read that reports the end: a 10-byte file gets 11, so the
  // buffer need not grow first.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.resize(size_t(st.st_size) + 1);
  size_t used = 0;
  for (;;) {
    // A read into zero bytes of space returns 0 and would look like the end of the file.
    if (used == out.size()) out.resize(std::max<size_t>(out.size() * 2, 1 << 16));
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      if (err) *err = errno;
      ::close(fd);
      return std::nullopt;
    }
    used += size_t(n);
  }
  ::close(fd);
  out.resize(used);
  return out;
}

std::string path_text(const fs::path& p) {
  const std::string& s = p.native();
  if (shared::codec::valid_utf8(s)) return s;
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the expected length, 0 for a byte that cannot start a character: 0xC3
    // gives 2, 0xFF gives 0.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len && i + len <= s.size() && shared::codec::valid_utf8(std::string_view(s).substr(i, len))) {
      out.append(s, i, len);
      i += len;
    } else {
      // Replaces one bad byte with U+FFFD and moves on by one, so valid text after it survives.
      // The result is for showing, as the original bytes cannot be recovered from it.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

fs::path with_extension(fs::path p, std::string_view ext) {
  p.replace_extension(std::string(ext));
  return p;
}

bool looks_like_pdf(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return false;
  char buf[1024];
  f.read(buf, sizeof buf);
  // A file under 1024 bytes ends the read early, so only the bytes counted are searched. The
  // marker need not be at the very start.
  const std::string_view head(buf, static_cast<size_t>(f.gcount()));
  return head.find("%PDF-") != std::string_view::npos;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  // One is missing: compared by where they would be, each resolved on its own.
  auto place = [](const fs::path& p) {
    std::error_code e;
    fs::path c = fs::weakly_canonical(p, e);
    return e ? fs::absolute(p, e).lexically_normal() : c;
  };
  return place(a) == place(b);
}

bool is_open_pdf(const fs::path& target, const fs::path& open_pdf) {
  // The empty checks come first so that two unset paths do not count as the same file.
  return !open_pdf.empty() && !target.empty() && same_file(target, open_pdf);
}

}  // namespace client::app
