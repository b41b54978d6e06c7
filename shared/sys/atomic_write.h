#pragma once
// Writes a file so that readers see the old or the new content, never a torn one:
// a temporary file in the same folder, fsync, rename over the target, fsync of the folder.
#include <cstdint>
#include <span>
#include <string>

#include "shared/result.h"

namespace shared::sys {

struct AtomicWriteOptions {
  // Permission bits of a newly created file (an existing file keeps its own).
  unsigned mode = 0644;
  // A symlinked target stays a symlink: the write goes to the file it points to.
  bool follow_symlink = true;
};

Status<std::string> atomic_write(const std::string& path, std::span<const uint8_t> bytes,
                                 const AtomicWriteOptions& opts = {});
Status<std::string> atomic_write(const std::string& path, const std::string& text,
                                 const AtomicWriteOptions& opts = {});

}  // namespace shared::sys
