#include <gtest/gtest.h>

#include "client/history/background_storage.h"
#include "test_support.h"

namespace {
using namespace client::history;
using history_test::MemoryStorage;

TEST(BackgroundStorage, NewestTextReachesTheFileAndReadsWaitForIt) {
  auto inner = std::make_shared<MemoryStorage>();
  {
    BackgroundStorage storage(inner);
    for (int i = 0; i < 200; ++i) storage.write("/a", "text " + std::to_string(i));
    FileRead r = storage.read("/a");
    EXPECT_EQ(r.outcome, FileRead::Outcome::Ok);
    EXPECT_EQ(r.text, "text 199");
    EXPECT_GE(inner->writes, 1);
    EXPECT_LE(inner->writes, 200);

    storage.write("/a", "one");
    storage.write("/b", "two");  // another file: the queued text for /a is not replaced
    storage.write("/a", "three");
  }  // the destructor writes what is queued
  EXPECT_EQ(inner->files.at("/b"), "two");
  EXPECT_EQ(inner->files.at("/a"), "three");
}

TEST(BackgroundStorage, ManagerSavesThroughIt) {
  auto inner = std::make_shared<MemoryStorage>();
  auto storage = std::make_shared<BackgroundStorage>(inner);
  {
    HistoryManager m = HistoryManager::at("/s/history.json", {storage, nullptr});
    m.update_pen_style({1, 2, 3, 4}, 8);
    m.track_item("a.pdf", ItemType::LocalPdf, 1.0f);
    storage->flush();
    EXPECT_EQ(read_history_config(inner->files.at("/s/history.json")).value(), m.config);
  }
  HistoryManager again = HistoryManager::at("/s/history.json", {storage, nullptr});
  EXPECT_EQ(again.config.last_pen_thickness, 8.0f);
}

}  // namespace
