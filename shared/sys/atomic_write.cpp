/*
 * Replaces a file by preparing the full content under another identity and renaming it over the
 * target. atomic_write settles the target and permission bits, clears leftovers of earlier saves,
 * then creates, locks, writes, syncs and renames, in that order. The flock on the temporary ties
 * the two halves together: the cleanup deletes a matching file only if it can take that lock, so a
 * running writer in another process keeps its temporary.
 */
#include "shared/sys/atomic_write.h"

#include "shared/sys/unheld_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>

namespace shared::sys {
namespace {

constexpr std::string_view kTempMark = ".tmp-";

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Resolves symlinks of the last component so the target file, not the link, is replaced.
std::string resolve_target(const std::string& path) {
  std::string cur = path;
  // The hop limit ends a cycle of links; after 40 hops the path reached so far is used.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // A missing path ends the walk too, so a dangling link yields the name it points to and the
    // save creates that file.
    if (lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return cur;
    char buf[PATH_MAX];
    // readlink adds no terminator, so one byte of the buffer is kept for it.
    ssize_t n = readlink(cur.c_str(), buf, sizeof buf - 1);
    if (n < 0) return cur;
    buf[n] = 0;
    std::string link(buf);
    if (!link.empty() && link[0] == '/') {
      cur = link;
    } else {
      auto slash = cur.rfind('/');
      // A relative link counts from the folder holding the link: "/a/b" pointing to "c" gives
      // "/a/c".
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

std::string base_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temp_name(const std::string& target, std::random_device& rd) {
  char suffix[32];
  // %08x pads with zeros, so the suffix has the fixed length is_atomic_write_temporary expects:
  // "a.txt" with 0xbeef gives "a.txt.tmp-0000beef".
  std::snprintf(suffix, sizeof suffix, "%.*s%08x", int(kTempMark.size()), kTempMark.data(),
                static_cast<unsigned>(rd()));
  return target + suffix;
}

}  // namespace

void remove_unheld_files(const std::string& dir, const std::function<bool(std::string_view)>& is_temporary) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    if (!is_temporary(e->d_name)) continue;
    const std::string p = dir + "/" + e->d_name;
    // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps the open from hanging on a FIFO that happens
    // to match.
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // LOCK_NB makes a file held by a live writer fail at once, and it is left alone.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Unlink only if the name still points at the file whose lock we hold.
      struct stat now {};
      if (::lstat(p.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        ::unlink(p.c_str());
    }
    ::close(fd);
  }
  ::closedir(d);
}

void hold_temporary(int fd) { ::flock(fd, LOCK_EX | LOCK_NB); }

namespace {

// Removes temporaries of `target` that no live writer holds.
void remove_stale_temporaries(const std::string& dir, const std::string& target) {
  const std::string base = base_of(target);
  remove_unheld_files(dir, [&](std::string_view name) { return is_atomic_write_temporary(base, name); });
}

bool write_all(int fd, std::span<const uint8_t> bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write() may take fewer bytes than asked, so the loop goes on from the new offset.
    off += static_cast<size_t>(n);
  }
  return true;
}

// Gives the unnamed file `fd` the name `tmp`.
bool link_unnamed(int fd, const std::string& tmp) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  // The /proc entry is a link to the open file, and AT_SYMLINK_FOLLOW makes linkat name the file
  // itself.
  if (::linkat(AT_FDCWD, proc, AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  // Leaves errno at EEXIST, which tells the caller to try another name; other failures go on to
  // the AT_EMPTY_PATH form.
  if (errno == EEXIST) return false;
  return ::linkat(fd, "", AT_FDCWD, tmp.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

bool is_atomic_write_temporary(std::string_view file_name, std::string_view candidate) {
  // The exact length is checked first, which keeps the substr calls below in range: for "a.txt" it
  // is 5 + 5 + 8 = 18.
  if (file_name.empty() || candidate.size() != file_name.size() + kTempMark.size() + 8) return false;
  if (candidate.substr(0, file_name.size()) != file_name) return false;
  if (candidate.substr(file_name.size(), kTempMark.size()) != kTempMark) return false;
  for (char c : candidate.substr(file_name.size() + kTempMark.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

Status<std::string> atomic_write(const std::string& path, std::span<const uint8_t> bytes,
                                 const AtomicWriteOptions& opts) {
  const std::string target = opts.follow_symlink ? resolve_target(path) : path;
  const std::string dir = dir_of(target);
  // The new file's bits: an existing file's own, `mode` exactly when forced, else `mode` with the
  // umask applied by the kernel at creation. The temporary is owner-only until then.
  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  std::optional<unsigned> chmod_to;
  if (opts.force_mode) chmod_to = opts.mode & 07777;
  else if (exists) chmod_to = st.st_mode & 07777;
  // With a chmod to come the file starts as 0600, so its content isn't readable by others while it
  // is written; otherwise the kernel applies the umask to `mode`.
  const unsigned create_mode = chmod_to ? 0600 : (opts.mode & 07777);

  // Runs before this save makes its own temporary, so it meets only those of other saves.
  remove_stale_temporaries(dir, target);

  std::random_device rd;
  std::string tmp;
  bool unnamed = false;
  int fd = -1;
  if (!opts.named_temporary_only) {
    // A failure of any kind leaves fd negative, and the named route below takes over.
    fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, create_mode);
    unnamed = fd >= 0;
  }
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    tmp = temp_name(target, rd);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    // Only a name collision is worth another random suffix; other errors end the save.
    if (fd < 0 && errno != EEXIST) return fail(errno_text("create"));
  }
  if (fd < 0) return fail("create: no free temporary name");
  // Held until the rename: the mark of a live temporary (see remove_unheld_files).
  hold_temporary(fd);

  auto abort_with = [&](std::string msg) {
    ::close(fd);
    // An unnamed file has an empty `tmp` until it is linked and vanishes with its descriptor. The
    // message is built before this runs, so close and unlink can't change the errno it reports.
    if (!tmp.empty()) ::unlink(tmp.c_str());
    return fail(std::move(msg));
  };
  if (!write_all(fd, bytes)) return abort_with(errno_text("write"));
  if (chmod_to && ::fchmod(fd, *chmod_to) != 0) return abort_with(errno_text("chmod"));
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete content.
  if (::fsync(fd) != 0) return abort_with(errno_text("fsync"));
  if (unnamed) {
    // linkat can't replace an existing file, so the unnamed file first gets a temporary name that
    // rename can move over the target.
    for (int attempt = 0; attempt < 8 && tmp.empty(); ++attempt) {
      std::string name = temp_name(target, rd);
      if (link_unnamed(fd, name)) tmp = std::move(name);
      else if (errno != EEXIST) return abort_with(errno_text("link"));
    }
    if (tmp.empty()) return abort_with("link: no free temporary name");
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    std::string msg = errno_text("rename");
    ::unlink(tmp.c_str());
    ::close(fd);
    return fail(msg);
  }
  ::close(fd);  // after the fsync and the rename: the new content is in place
  // Syncing the folder makes the rename itself durable; the save already counts as done, so a
  // failure here isn't reported.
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
