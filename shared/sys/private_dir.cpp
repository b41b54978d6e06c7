/*
 * Creates folders with 0700 and reports failures as text, leaving nothing to the caller but to
 * check the result.
 */
#include "shared/sys/private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace shared::sys {

namespace {
std::string sys_error(int err) { return std::strerror(err); }
}  // namespace

Status<std::string> ensure_private_parent(const std::filesystem::path& dir) {
  // An existing entry passes here because the checks below decide whether it will do.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(sys_error(errno));
  struct stat st {};
  // lstat looks at the entry itself; stat would follow a link and hide it from the next test.
  if (::lstat(dir.c_str(), &st) != 0) return fail(sys_error(errno));
  if (S_ISLNK(st.st_mode)) return fail("a symbolic link stands in its place");
  if (!S_ISDIR(st.st_mode)) return fail(sys_error(ENOTDIR));
  if (st.st_uid != ::geteuid()) return fail("the folder belongs to another user");
  // Reading by others is allowed: 0755 passes, 0775 fails on the group's write bit.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return fail("the folder is writable by others");
  return Ok{};
}

Status<std::string> make_private_leaf(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0) return fail(sys_error(errno));
  return Ok{};
}

Result<std::filesystem::path> make_private_unique(const std::filesystem::path& parent, const std::string& name) {
  std::string tmpl = (parent / (name + "_XXXXXX")).string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  // mkdtemp replaces the six X's in place, so it needs a writable, terminated buffer.
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return fail(sys_error(errno));
  return std::filesystem::path(buf.data());
}

}  // namespace shared::sys
