#pragma once
// Writes a file so that readers see the old or the new content, never a torn one: the bytes go
// to an unnamed O_TMPFILE in the target's folder (a named temporary where the file system has no
// O_TMPFILE), fsync, a link under a temporary name just before the rename over the target, fsync
// of the folder. A save killed midway leaves at most that temporary name, which the next save of
// the same file removes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shared/result.h"

namespace shared::sys {

struct AtomicWriteOptions {
  // Permission bits of a newly created file, less the umask as open() applies it. An existing
  // file keeps its own.
  unsigned mode = 0666;
  // A symlinked target stays a symlink: the write goes to the file it points to.
  bool follow_symlink = true;
  // The result has exactly `mode` (no umask), whatever the old file had (secrets).
  bool force_mode = false;
  // Tests only: skip O_TMPFILE and take the named-temporary route.
  bool named_temporary_only = false;
};

Status<std::string> atomic_write(const std::string& path, std::span<const uint8_t> bytes,
                                 const AtomicWriteOptions& opts = {});
Status<std::string> atomic_write(const std::string& path, const std::string& text,
                                 const AtomicWriteOptions& opts = {});

// True for the names atomic_write gives its temporaries of `file_name`: the name followed by
// ".tmp-" and eight lowercase hex digits.
bool is_atomic_write_temporary(std::string_view file_name, std::string_view candidate);

}  // namespace shared::sys
