/*
 * Checks which history file a given environment leads to and which folder must be made first. A
 * table feeds faked variables to resolve_history_location() and compares both results; a second
 * test runs HistoryManager::create() over in-memory storage to see those results acted upon. The
 * last test drops the fakes and calls create_folders() inside a real temporary folder.
 */
#include <gtest/gtest.h>

#include "client/history/history_paths.h"
#include "test_support.h"

namespace {
using namespace client::history;
using history_test::MemoryStorage;
using history_test::ScopedEnv;

struct PathCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::string file;
  // nullopt in each row where HOME is unset or not UTF-8, even when an override names a folder.
  std::optional<std::string> created;
};

TEST(HistoryLocation, EnvironmentTable) {
  // Neither byte can occur in valid UTF-8; rows using it expect the variable to count as unset.
  const std::string bad = "\xff\xfe";
  // Empty values differ: an empty HOME still yields /.config and an empty XDG_CONFIG_HOME a
  // relative folder, while an empty override or profile is ignored. The override moves only the
  // file: HOME=/h with VEMU_HISTORY_DIR=/d gives /d/history.json, yet the folder to create stays
  // /h/.config/zorvyvemu.
  const std::vector<PathCase> cases = {
      {"nothing set", {}, "./history.json", std::nullopt},
      {"HOME unset ignores XDG", {{"XDG_CONFIG_HOME", "/x"}}, "./history.json", std::nullopt},
      {"HOME unset with profile", {{"VEMU_PROFILE", "work"}}, "./history_work.json", std::nullopt},
      {"HOME", {{"HOME", "/h"}}, "/h/.config/zorvyvemu/history.json", "/h/.config/zorvyvemu"},
      {"HOME with slash joins as text", {{"HOME", "/h/"}}, "/h//.config/zorvyvemu/history.json", "/h//.config/zorvyvemu"},
      {"HOME empty", {{"HOME", ""}}, "/.config/zorvyvemu/history.json", "/.config/zorvyvemu"},
      {"XDG", {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}}, "/x/zorvyvemu/history.json", "/x/zorvyvemu"},
      {"XDG with slash", {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x/"}}, "/x/zorvyvemu/history.json", "/x/zorvyvemu"},
      {"XDG empty is relative", {{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}}, "zorvyvemu/history.json", "zorvyvemu"},
      {"XDG not UTF-8", {{"HOME", "/h"}, {"XDG_CONFIG_HOME", bad}}, "/h/.config/zorvyvemu/history.json",
       "/h/.config/zorvyvemu"},
      {"HOME not UTF-8", {{"HOME", bad}, {"XDG_CONFIG_HOME", "/x"}}, "./history.json", std::nullopt},
      {"override still creates default", {{"HOME", "/h"}, {"VEMU_HISTORY_DIR", "/d"}}, "/d/history.json",
       "/h/.config/zorvyvemu"},
      {"override with slash", {{"HOME", "/h"}, {"VEMU_HISTORY_DIR", "/d/"}}, "/d/history.json", "/h/.config/zorvyvemu"},
      {"override relative", {{"VEMU_HISTORY_DIR", "state"}}, "state/history.json", std::nullopt},
      {"override empty", {{"HOME", "/h"}, {"VEMU_HISTORY_DIR", ""}}, "/h/.config/zorvyvemu/history.json",
       "/h/.config/zorvyvemu"},
      {"override not UTF-8", {{"VEMU_HISTORY_DIR", bad}}, "./history.json", std::nullopt},
      {"profile empty", {{"HOME", "/h"}, {"VEMU_PROFILE", ""}}, "/h/.config/zorvyvemu/history.json",
       "/h/.config/zorvyvemu"},
      {"profile untrimmed", {{"VEMU_HISTORY_DIR", "/d"}, {"VEMU_PROFILE", " a b "}}, "/d/history_ a b .json",
       std::nullopt},
      {"profile not UTF-8", {{"VEMU_HISTORY_DIR", "/d"}, {"VEMU_PROFILE", bad}}, "/d/history.json", std::nullopt},
  };
  for (const auto& c : cases) {
    // Must stay alive across the resolve call; its destructor drops the fake source before the
    // next row.
    ScopedEnv env(c.env);
    HistoryLocation loc = resolve_history_location();
    EXPECT_EQ(loc.file, c.file) << c.name;
    EXPECT_EQ(loc.create_folder, c.created) << c.name;
  }
}

// create() makes the default folder through the storage and reads the resolved file.
TEST(HistoryLocation, CreateUsesResolvedPlaces) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> created;
    std::string path;
  };
  const std::vector<Case> cases = {
      {{{"HOME", "/h"}, {"VEMU_HISTORY_DIR", "/d"}}, {"/h/.config/zorvyvemu"}, "/d/history.json"},
      {{}, {}, "./history.json"},
  };
  for (const auto& c : cases) {
    ScopedEnv env(c.env);
    auto storage = std::make_shared<MemoryStorage>();
    HistoryManager m = HistoryManager::create({storage, nullptr});
    EXPECT_EQ(storage->folders_created, c.created);
    EXPECT_EQ(m.path(), c.path);
    // The fake storage starts without a history file, and create() must not write one.
    EXPECT_EQ(storage->writes, 0);
  }
}

TEST(HistoryLocation, CreateFoldersMakesParentsAndToleratesExisting) {
  history_test::TempDir dir;
  // The doubled slash puts an empty component in the path; the result is looked up as a/b/c.
  const std::string deep = dir.file("a//b/c");
  create_folders(deep);
  create_folders(deep);
  EXPECT_TRUE(history_test::exists(dir.file("a/b/c")));
}

}  // namespace
