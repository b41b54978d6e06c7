/*
 * Implements the storage interface on real files with direct system calls. Reading separates a
 * missing file from a failed one, because the manager starts fresh on the first and preserves the
 * file on the second. Writing and setting aside both act on a symlink's target, so the link itself
 * survives.
 */
#include "client/history/history_storage.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "client/history/history_paths.h"
#include "shared/sys/atomic_write.h"

namespace client::history {

std::string resolve_symlinks(const std::string& path) {
  std::string cur = path;
  // The bound ends a cycle of links; the path reached by then is returned.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return cur;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(cur.c_str(), buf, sizeof buf - 1);
    if (n < 0) return cur;
    std::string link(buf, static_cast<size_t>(n));
    if (!link.empty() && link[0] == '/') {
      cur = link;
    } else {
      auto slash = cur.rfind('/');
      // A relative target counts from the link's own folder: "/a/state" pointing to "b.json" gives
      // "/a/b.json".
      cur = (slash == std::string::npos ? std::string() : cur.substr(0, slash + 1)) + link;
    }
  }
  return cur;
}

FileRead FileStorage::read(const std::string& path) {
  FileRead r;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.outcome = errno == ENOENT || errno == ENOTDIR ? FileRead::Outcome::Missing : FileRead::Outcome::Failed;
    return r;
  }
  struct stat st {};
  // The size only serves to reserve memory; the loop reads until end of file, so a file that grows
  // meanwhile is still read on.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) r.text.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      // Drops the part already read so that no caller mistakes it for the whole file.
      r.text.clear();
      r.outcome = FileRead::Outcome::Failed;
      return r;
    }
    if (n == 0) break;
    r.text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  r.outcome = FileRead::Outcome::Ok;
  return r;
}

bool FileStorage::write(const std::string& path, std::string_view text) {
  shared::sys::AtomicWriteOptions opts;
  opts.mode = 0600;
  opts.follow_symlink = true;
  auto span = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return shared::sys::atomic_write(path, span, opts).has_value();
}

SetAside FileStorage::set_aside(const std::string& path, const std::string& suffix) {
  SetAside r;
  const std::string target = resolve_symlinks(path);
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    // Nothing at the path counts as Gone, which lets the manager go on to write; other errors make
    // it hold back.
    r.outcome = errno == ENOENT || errno == ENOTDIR ? SetAside::Outcome::Gone : SetAside::Outcome::Failed;
    return r;
  }
  // A folder or device in the file's place is left alone; the write will fail on it as well.
  if (!S_ISREG(st.st_mode)) return r;
  // Never replace an earlier file set aside under the same name.
  std::string to = target + suffix;
  // Tries the plain suffix first, then ".1", ".2" and so on while the name is taken.
  for (int n = 1; ::lstat(to.c_str(), &st) == 0 && n < 100; ++n) to = target + suffix + "." + std::to_string(n);
  if (::rename(target.c_str(), to.c_str()) != 0) {
    r.outcome = errno == ENOENT ? SetAside::Outcome::Gone : SetAside::Outcome::Failed;
    return r;
  }
  r.outcome = SetAside::Outcome::Moved;
  r.moved_to = to;
  return r;
}

void FileStorage::create_folders(const std::string& folder) { client::history::create_folders(folder); }

}  // namespace client::history
