/*
 * Copies the archive entry named "client" into a descriptor the caller has opened, so no name from
 * the archive ever becomes a path. extract_client walks the headers to the first match, checks its
 * type and size, then passes its data block by block through write_all. A failure may leave part
 * of the data written, so the caller must discard its file then.
 */
#include "client/updater/extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace client::updater {
namespace {

struct Reader {
  archive* a = archive_read_new();
  ~Reader() {
    if (a) archive_read_free(a);
  }
};

std::string archive_text(archive* a) {
  const char* e = archive_error_string(a);
  return std::string("ArchiveError: ") + (e ? e : "the archive cannot be read");
}

}  // namespace

bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      // errno is left as write set it, for the caller's message.
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}


shared::Result<uint64_t> extract_client(const std::string& archive_path, ArchiveKind kind, int out_fd,
                                        uint64_t max_bytes) {
  Reader r;
  if (!r.a) return shared::fail("ArchiveError: out of memory");
  if (kind == ArchiveKind::TarGz) {
    archive_read_support_filter_gzip(r.a);
    archive_read_support_format_tar(r.a);
  } else {
    archive_read_support_format_zip(r.a);
  }
  if (archive_read_open_filename(r.a, archive_path.c_str(), 1 << 16) != ARCHIVE_OK) return shared::fail(archive_text(r.a));
  archive_entry* e = nullptr;
  for (;;) {
    const int rc = archive_read_next_header(r.a, &e);
    if (rc == ARCHIVE_EOF) return shared::fail("ArchiveError: the archive holds no file named client");
    // A warning still leaves a usable header; only codes below it are failures.
    if (rc < ARCHIVE_WARN) return shared::fail(archive_text(r.a));
    const char* raw = archive_entry_pathname(e);
    std::string_view name = raw ? raw : "";
    // A folder may be stored as "client/"; with the slash gone it matches and is refused below
    // rather than passed over. "bin/client" does not match.
    if (name.ends_with('/')) name.remove_suffix(1);
    if (name != "client") continue;
    if (archive_entry_hardlink(e) || archive_entry_symlink(e) || archive_entry_filetype(e) != AE_IFREG)
      return shared::fail("ArchiveError: the entry client is not a regular file");
    // An early refusal only: the size may be unset, so the running total below is the limit that
    // counts.
    if (archive_entry_size_is_set(e) && static_cast<uint64_t>(archive_entry_size(e)) > max_bytes)
      return shared::fail("ArchiveError: the entry client is too large");
    uint64_t total = 0;
    for (;;) {
      const void* buf = nullptr;
      size_t len = 0;
      la_int64_t off = 0;
      const int d = archive_read_data_block(r.a, &buf, &len, &off);
      if (d == ARCHIVE_EOF) break;
      if (d < ARCHIVE_WARN) return shared::fail(archive_text(r.a));
      // Sparse entries would leave holes: data must arrive in order.
      if (static_cast<uint64_t>(off) != total) return shared::fail("ArchiveError: the entry client is not contiguous");
      // Tested before the write, so the descriptor gets at most max_bytes.
      if (total + len > max_bytes) return shared::fail("ArchiveError: the entry client is too large");
      if (!write_all(out_fd, static_cast<const char*>(buf), len))
        return shared::fail(std::string("IoError: ") + std::strerror(errno));
      total += len;
    }
    return total;
  }
}

}  // namespace client::updater
