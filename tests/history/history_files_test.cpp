// The user state against real files: atomic replacement, symlinks, permissions, setting an
// unreadable file aside, and the folders that create() makes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "client/history/history_manager.h"
#include "test_support.h"

namespace {
using namespace client::history;
using history_test::exists;
using history_test::read_file;
using history_test::ScopedEnv;
using history_test::TempDir;
using history_test::write_file;

// Permission bits alone, without the file type. stat follows a symlink, so the result would
// describe the target.
unsigned mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Bare names, sorted because a directory is listed in no fixed order. Any left-over temporary file
// shows up here, hidden ones included.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Runs a block with the working directory set to dir.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  // The working directory belongs to the whole process, so later tests would inherit a folder that
  // may be gone.
  ~ScopedCwd() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(HistoryFiles, NewFileIsOwnerOnlyAndLeavesNoTemporaryFiles) {
  TempDir dir;
  const std::string path = dir.file("history.json");
  // With this mask an ordinarily created file would get 0644. The 0600 below therefore has to come
  // from the storage itself.
  mode_t old = ::umask(022);
  HistoryManager m = HistoryManager::at(path);
  // The setter saves at once, while the mask is still in force.
  m.update_text_style({9, 9, 9, 255}, 30);
  ::umask(old);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"history.json"});
  auto back = read_history_config(read_file(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->last_text_size, 30.0f);
  EXPECT_EQ(HistoryManager::at(path).config, m.config);
}

TEST(HistoryFiles, SymlinkedFileStaysASymlink) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  const std::string target = dir.file("real/state.json");
  const std::string link = dir.file("history.json");
  write_file(target, write_history_config(HistoryConfig{}));
  // The link text is relative and is resolved from the link's own folder, not from the working
  // directory.
  std::filesystem::create_symlink("real/state.json", link);

  HistoryManager m = HistoryManager::at(link);
  m.update_pen_style({1, 1, 1, 1}, 7);
  // Renaming a new file over the link's path would turn the link into a plain file; the
  // replacement has to happen at the target.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_history_config(read_file(target))->last_pen_thickness, 7.0f);
  EXPECT_EQ(entries(dir.file("real")), std::vector<std::string>{"state.json"});
}

TEST(HistoryFiles, UnreadableFileIsSetAsideBeforeTheFirstSave) {
  TempDir dir;
  const std::string path = dir.file("history.json");
  // Valid JSON, but 2.0 is refused for a small integer, and that refuses the file as a whole.
  const std::string garbage = "{\"username\": \"ann\", \"items\": [], \"last_voice\": 2.0}";
  write_file(path, garbage);
  auto clock = std::make_shared<shared::sys::FakeClock>();
  // The suffix uses whole seconds: 1234567890500 ms gives 1234567890.
  clock->set_wall_millis(1'234'567'890'500);

  HistoryManager m = HistoryManager::at(path, {nullptr, clock});
  EXPECT_EQ(m.config, HistoryConfig{});
  EXPECT_EQ(read_file(path), garbage);  // untouched by the load

  testing::internal::CaptureStderr();
  // The first save moves the old file aside, reports it on stderr and then writes the new one.
  m.record_user_interaction("bo", "R");
  std::string said = testing::internal::GetCapturedStderr();
  const std::string aside = path + ".unreadable-1234567890";
  EXPECT_EQ(said, "The user-state file could not be read; it was kept as: " + aside + "\n");
  EXPECT_EQ(read_file(aside), garbage);
  EXPECT_EQ(read_history_config(read_file(path))->connected_users.size(), 1u);

  // A second save must neither report nor move anything, as the file in place is now the manager's
  // own.
  testing::internal::CaptureStderr();
  m.save();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"history.json", "history.json.unreadable-1234567890"}));
}

TEST(HistoryFiles, SetAsideNeverReplacesAnEarlierCopy) {
  TempDir dir;
  const std::string path = dir.file("history.json");
  FileStorage storage;
  write_file(path, "one");
  write_file(path + ".unreadable-5", "earlier");
  // The wanted name is taken, so ".1" is added instead of overwriting the earlier copy.
  auto r = storage.set_aside(path, ".unreadable-5");
  ASSERT_EQ(r.outcome, SetAside::Outcome::Moved);
  EXPECT_EQ(r.moved_to, path + ".unreadable-5.1");
  EXPECT_EQ(read_file(path + ".unreadable-5"), "earlier");
  // The file was moved by the call above, so there is nothing left to set aside.
  EXPECT_EQ(storage.set_aside(path, ".x").outcome, SetAside::Outcome::Gone);
}

TEST(HistoryFiles, SymlinkToUnreadableFileSetsTheTargetAside) {
  TempDir dir;
  const std::string target = dir.file("state.json");
  const std::string link = dir.file("history.json");
  write_file(target, "not json");
  std::filesystem::create_symlink("state.json", link);
  HistoryManager m = HistoryManager::at(link);
  // Captured and dropped, only to keep the message out of the test output.
  testing::internal::CaptureStderr();
  m.save();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(read_history_config(read_file(target)));
  auto names = entries(dir.path());
  ASSERT_EQ(names.size(), 3u);
  // Sorted, the copy comes after history.json and state.json. Only its prefix is compared because
  // the real clock supplies the rest.
  EXPECT_EQ(names[2].rfind("state.json.unreadable-", 0), 0u) << names[2];
}

TEST(HistoryFiles, FolderInTheFilesPlaceIsLeftAlone) {
  TempDir dir;
  const std::string path = dir.file("history.json");
  std::filesystem::create_directory(path);
  HistoryManager m = HistoryManager::at(path);
  testing::internal::CaptureStderr();
  // The save cannot succeed, yet it stays silent and does not move the folder aside as it would an
  // unreadable file.
  m.update_pen_style({}, 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"history.json"});
}

TEST(HistoryFiles, MissingOverrideFolderGivesDefaultsAndSilentSaves) {
  TempDir dir;
  HistoryManager m = HistoryManager::at(dir.file("nowhere/history.json"));
  m.update_pen_style({}, 3);
  // The change is kept in memory even though nothing could be stored, and the missing folder is
  // not created.
  EXPECT_EQ(m.config.last_pen_thickness, 3.0f);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
}

TEST(HistoryFiles, CreateMakesTheDefaultFolderOnlyWhenHomeIsSet) {
  TempDir dir;
  // Declared after dir, so the old working directory is restored before the temporary folder is
  // removed.
  ScopedCwd cwd(dir.path());
  {
    // HOME unset: the working directory, nothing created.
    ScopedEnv env({{"XDG_CONFIG_HOME", dir.file("xdg")}});
    HistoryManager m = HistoryManager::create();
    // XDG_CONFIG_HOME alone is not enough: without HOME it is ignored and its folder is not made.
    EXPECT_EQ(m.path(), "./history.json");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
  }
  {
    // Override used: not created, while the default folder is.
    ScopedEnv env({{"HOME", dir.file("home")}, {"VEMU_HISTORY_DIR", dir.file("override")}});
    HistoryManager m = HistoryManager::create();
    EXPECT_EQ(m.path(), dir.file("override") + "/history.json");
    // The default folder is made even when the override decides the path.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("home/.config/zorvyvemu")));
    EXPECT_FALSE(exists(dir.file("override")));
  }
  {
    // XDG_CONFIG_HOME empty: the relative folder "zorvyvemu", created in the working directory.
    ScopedEnv env({{"HOME", dir.file("home")}, {"XDG_CONFIG_HOME", ""}, {"VEMU_PROFILE", "p"}});
    HistoryManager m = HistoryManager::create();
    // The empty variable counts as set, so the path does not fall back to .config under HOME. The
    // profile "p" goes into the file name.
    EXPECT_EQ(m.path(), "zorvyvemu/history_p.json");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("zorvyvemu")));
    m.save();
    // Waits for a save that may still be queued; without it the file might not exist yet.
    m.flush();
    EXPECT_TRUE(exists(dir.file("zorvyvemu/history_p.json")));
  }
}

}  // namespace
