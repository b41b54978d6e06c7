#pragma once
// Takes the one file "client" out of a downloaded archive.
#include <cstdint>
#include <string>

#include "shared/result.h"

namespace client::updater {

// Writes all n bytes, retrying on EINTR; false on any other error.
bool write_all(int fd, const char* p, size_t n);

enum class ArchiveKind { TarGz, Zip };

// Streams the archive's regular file named "client" into `out_fd` (at most `max_bytes`); any
// other entry is passed over and nothing else is written. An entry of that name that is a link,
// hard link, device, FIFO or folder fails, as does an archive without one. Failure texts begin
// with "ArchiveError: " or "IoError: ".
shared::Result<uint64_t> extract_client(const std::string& archive_path, ArchiveKind kind, int out_fd,
                                        uint64_t max_bytes);

}  // namespace client::updater
