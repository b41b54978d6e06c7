#include "shared/sys/atomic_write.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace shared::sys {
namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Resolves symlinks of the last component so the target file, not the link, is replaced.
std::string resolve_target(const std::string& path) {
  std::string cur = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return cur;
    char buf[PATH_MAX];
    ssize_t n = readlink(cur.c_str(), buf, sizeof buf - 1);
    if (n < 0) return cur;
    buf[n] = 0;
    std::string link(buf);
    if (!link.empty() && link[0] == '/') {
      cur = link;
    } else {
      auto slash = cur.rfind('/');
      cur = (slash == std::string::npos ? std::string() : cur.substr(0, slash + 1)) + link;
    }
  }
  return cur;
}

std::string dir_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

Status<std::string> atomic_write(const std::string& path, std::span<const uint8_t> bytes,
                                 const AtomicWriteOptions& opts) {
  const std::string target = opts.follow_symlink ? resolve_target(path) : path;
  const std::string dir = dir_of(target);
  unsigned mode = opts.mode;
  struct stat st {};
  if (stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::random_device rd;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(rd()));
    tmp = target + suffix;
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return fail(errno_text("create"));
  }
  if (fd < 0) return fail("create: no free temporary name");

  auto abort_with = [&](std::string msg) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(std::move(msg));
  };
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abort_with(errno_text("write"));
    }
    off += static_cast<size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) return abort_with(errno_text("chmod"));
  if (::fsync(fd) != 0) return abort_with(errno_text("fsync"));
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return fail(errno_text("close"));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    std::string msg = errno_text("rename");
    ::unlink(tmp.c_str());
    return fail(msg);
  }
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Ok{};
}

Status<std::string> atomic_write(const std::string& path, const std::string& text, const AtomicWriteOptions& opts) {
  return atomic_write(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), opts);
}

}  // namespace shared::sys
