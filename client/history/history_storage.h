#pragma once
// The file operations of the user state, behind an interface so tests can count and fake them.
#include <optional>
#include <string>
#include <string_view>

namespace client::history {

struct FileRead {
  enum class Outcome { Ok, Missing, Failed };
  Outcome outcome = Outcome::Missing;
  std::string text;
};

struct SetAside {
  enum class Outcome { Moved, Gone, Failed };
  Outcome outcome = Outcome::Failed;
  std::string moved_to;  // when Moved
};

class HistoryStorage {
 public:
  virtual ~HistoryStorage() = default;
  virtual FileRead read(const std::string& path) = 0;
  // Replaces the whole file; false on any error.
  virtual bool write(const std::string& path, std::string_view text) = 0;
  // Renames the file (a symlink's target, when it is one) to its own name followed by suffix,
  // beside itself. Gone when there is nothing to move; Failed for anything but a regular file.
  virtual SetAside set_aside(const std::string& path, const std::string& suffix) = 0;
  virtual void create_folders(const std::string& folder) = 0;
  // Returns once every write handed over so far is on disk.
  virtual void flush() {}
};

// The real files: atomic replacement (temporary file, fsync, rename) through a symlink to its
// target, new files owner-only (0600).
class FileStorage final : public HistoryStorage {
 public:
  FileRead read(const std::string& path) override;
  bool write(const std::string& path, std::string_view text) override;
  SetAside set_aside(const std::string& path, const std::string& suffix) override;
  void create_folders(const std::string& folder) override;
};

// Follows symlinks of the last component (up to 40) to the file they name; a dangling link
// gives the path it points to.
std::string resolve_symlinks(const std::string& path);

}  // namespace client::history
