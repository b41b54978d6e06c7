// One save of a realistic user state: 20 recent items, 20 collaborators and about 2 MB of
// cached room comments.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "client/history/background_storage.h"
#include "client/history/history_manager.h"

namespace {
using namespace client::history;

HistoryConfig big_state() {
  HistoryConfig c;
  c.username = "ann";
  for (int i = 0; i < 20; ++i) {
    HistoryItem item;
    item.id = i % 2 ? "ROOM" + std::to_string(i) : "/home/ann/scores/piece-" + std::to_string(i) + ".pdf";
    item.item_type = i % 2 ? ItemType::RemoteRoom : ItemType::LocalPdf;
    item.last_accessed = 1'700'000'000 - i;
    item.zoom_factor = 1.25f;
    item.members = {"bo", "cy"};
    c.items.push_back(item);
  }
  for (int i = 0; i < 20; ++i)
    c.connected_users.push_back({"person" + std::to_string(i), 1'700'000'000ULL - i, {"ROOM1", "ROOM3"}});
  size_t bytes = 0;
  for (int room = 0; bytes < 2'000'000; ++room) {
    std::vector<CommentData> list;
    for (int k = 0; k < 100; ++k) {
      CommentData d;
      d.id = "c-" + std::to_string(room) + "-" + std::to_string(k) + "-0123456789abcdef";
      d.author = "person" + std::to_string(k % 20);
      d.page_index = static_cast<uint16_t>(k % 12);
      d.pos = {0.125f + k * 0.001f, 0.3f};
      d.text = "Breathe before the upbeat; keep the left hand quiet in bars " + std::to_string(k) + " to " +
               std::to_string(k + 4) + ", and listen for the cello entry.";
      d.color = {255, 0, 0, 255};
      d.timestamp = 1'700'000'000'000ULL + k;
      list.push_back(std::move(d));
    }
    c.room_comments_cache["ROOM" + std::to_string(room)] = std::move(list);
    bytes = write_history_config(c).size();
  }
  return c;
}

const HistoryConfig& state() {
  static const HistoryConfig c = big_state();
  return c;
}

std::string temp_folder() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/history-bench-XXXXXX";
  return ::mkdtemp(tmpl.data());
}

// The serialisation alone, with the writer's buffers and cached room texts warm.
void BM_Serialise(benchmark::State& st) {
  HistoryConfig c = state();
  HistoryWriter writer;
  writer.write(c);
  size_t n = 0;
  for (auto _ : st) {
    c.items[0].last_accessed++;
    n = writer.write(c).size();
    benchmark::DoNotOptimize(n);
  }
  st.counters["bytes"] = static_cast<double>(n);
}
BENCHMARK(BM_Serialise)->Unit(benchmark::kMicrosecond);

// The same from a cold writer, every room's comments serialised again.
void BM_SerialiseCold(benchmark::State& st) {
  const HistoryConfig& c = state();
  for (auto _ : st) benchmark::DoNotOptimize(write_history_config(c).size());
}
BENCHMARK(BM_SerialiseCold)->Unit(benchmark::kMicrosecond);

// One HistoryManager::save: serialise, temporary file, fsync, rename, fsync of the folder.
void BM_Save(benchmark::State& st) {
  const std::string dir = temp_folder();
  HistoryManager m = HistoryManager::at(dir + "/history.json");
  m.config = state();
  m.save();
  for (auto _ : st) {
    m.config.items[0].last_accessed++;
    m.save();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMicrosecond);

// A save through a storage that writes in place without fsync, to show what the disk flush costs.
class PlainStorage final : public HistoryStorage {
 public:
  FileRead read(const std::string&) override { return {}; }
  bool write(const std::string& path, std::string_view text) override {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
  }
  SetAside set_aside(const std::string&, const std::string&) override { return {SetAside::Outcome::Gone, {}}; }
  void create_folders(const std::string&) override {}
};

void BM_SaveWithoutFsync(benchmark::State& st) {
  const std::string dir = temp_folder();
  HistoryManager m = HistoryManager::at(dir + "/history.json", {std::make_shared<PlainStorage>(), nullptr});
  m.config = state();
  m.save();
  for (auto _ : st) {
    m.config.items[0].last_accessed++;
    m.save();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveWithoutFsync)->Unit(benchmark::kMicrosecond);

// The atomic file replacement alone, for the same 2 MB of text.
void BM_AtomicWriteOnly(benchmark::State& st) {
  const std::string dir = temp_folder();
  const std::string text = write_history_config(state());
  FileStorage storage;
  for (auto _ : st) storage.write(dir + "/history.json", text);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AtomicWriteOnly)->Unit(benchmark::kMicrosecond);

// What a save costs its caller when the file is written on a background thread.
void BM_SaveInBackground(benchmark::State& st) {
  const std::string dir = temp_folder();
  auto storage = std::make_shared<BackgroundStorage>();
  HistoryManager m = HistoryManager::at(dir + "/history.json", {storage, nullptr});
  m.config = state();
  m.save();
  storage->flush();
  for (auto _ : st) {
    m.config.items[0].last_accessed++;
    m.save();
  }
  storage->flush();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveInBackground)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
