// The annotation file of a large score: a 50 MB embedded PDF, 5,000 strokes of 200 points and
// 2,000 stamps. Each writer and reader is measured beside the plain system calls on the same
// number of bytes, so the ratios can be read off directly:
//   Save / PlainWrite (and / PlainWriteFsync), Load / PlainRead, Load<older> / Load<current>.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "client/sidecar/sidecar_file.h"
#include "tests/sidecar/layouts.h"
#include "ydoc/ydoc.h"

namespace {
using namespace client::sidecar;
namespace fs = std::filesystem;

// Times encoding, saving, loading, decoding and document conversion on one generated annotation
// state, with or without the PDF. The states are function-local statics that the benchmarks share,
// and the files live in one folder per process. layout_file writes each input the first time it is
// asked for, and the load and decode benchmarks check that the reader reports the layout they
// requested. main removes the folder only after the benchmarks have run, because cached inputs are
// reused between them.
std::string uuid(std::mt19937_64& rng) {
  static const char* hex = "0123456789abcdef";
  // The dashes at indices 8, 13, 18 and 23 survive the loop, which gives the 8-4-4-4-12 grouping.
  std::string s(36, '-');
  for (size_t i = 0; i < s.size(); ++i)
    if (i != 8 && i != 13 && i != 18 && i != 23) s[i] = hex[rng() & 15];
  return s;
}

SidecarState big_state(bool with_pdf) {
  // The fixed seed repeats the same state in each process. The PDF draws from this generator
  // before the ids do, so the states with and without PDF hold different ids.
  std::mt19937_64 rng(42);
  SidecarState s;
  s.pdf_path = "/home/ana/scores/symphony.pdf";
  if (with_pdf) {
    std::vector<uint8_t> pdf(50u * 1000 * 1000);
    // 50,000,000 is a multiple of 8, so filling whole words leaves no tail.
    for (size_t i = 0; i + 8 <= pdf.size(); i += 8) {
      uint64_t v = rng();
      std::memcpy(pdf.data() + i, &v, 8);
    }
    s.embedded_pdf = std::move(pdf);
  }
  for (int i = 0; i < 5000; ++i) {
    shared::model::StrokeData st;
    st.id = uuid(rng);
    st.author = "ana";
    st.page_index = static_cast<uint16_t>(i % 40);
    st.points.resize(200);
    // x runs from 0 to 0.995 while y stays fixed, so each stroke is a horizontal line; stroke 100
    // lies at 3/97, about 0.031.
    for (int k = 0; k < 200; ++k) st.points[k] = {k / 200.0f, (i % 97) / 97.0f};
    st.color = {20, 20, 20, 255};
    st.thickness = 2.0f;
    s.strokes.emplace(st.id, std::move(st));
  }
  for (int i = 0; i < 2000; ++i) {
    std::string id = uuid(rng);
    shared::model::PagePoint pos{(i % 50) / 50.0f, (i % 31) / 31.0f};
    uint16_t page = static_cast<uint16_t>(i % 40);
    // Each kind gets 500 stamps. As 4 divides 40, a kind lands only on every fourth page: case 1
    // fills pages 1, 5, ... 37 with 50 stamps each.
    switch (i % 4) {
      case 0: s.vemu_stamps[id] = {id, "ana", page, pos, shared::model::VemuFinger::M, {}, 20}; break;
      case 1: s.lh_stamps[id] = {id, "ana", page, pos, shared::model::LhFinger::F3, {}, 20}; break;
      case 2: {
        shared::piano::PianoStampData p;
        // The prefixed id is also the map key, so the two must be built together.
        p.id = "piano-" + id;
        p.author = "ana";
        p.page_index = page;
        p.pos = pos;
        s.piano_stamps[p.id] = p;
        break;
      }
      default: {
        shared::violin::ViolinStampData v;
        v.id = "violin-" + id;
        v.author = "ana";
        v.page_index = page;
        v.pos = {pos.x, pos.y};
        s.violin_stamps[v.id] = v;
      }
    }
  }
  return s;
}

const SidecarState& state_with_pdf() {
  // Built on the first call and kept until exit; later calls return the same object.
  static SidecarState s = big_state(true);
  return s;
}
const SidecarState& state_without_pdf() {
  static SidecarState s = big_state(false);
  return s;
}

fs::path folder() {
  // The lambda runs once, so the folder is created a single time. The process id keeps concurrent
  // runs apart.
  static fs::path p = [] {
    auto d = fs::temp_directory_path() / ("sidecar-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return p;
}

void write_plain(const fs::path& path, const std::vector<uint8_t>& bytes, bool sync) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  size_t off = 0;
  while (off < bytes.size()) {
    // write may accept only part of the buffer; off advances by what was taken and the next call
    // resumes there.
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  // Without fsync the call can return while the data is still in the page cache; this wait is the
  // whole difference between the two PlainWrite runs.
  if (sync) ::fsync(fd);
  ::close(fd);
}

std::vector<uint8_t> read_plain(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Sizing the buffer up front avoids regrowth, but the vector's zero fill is part of the time
  // BM_PlainRead measures.
  std::vector<uint8_t> out(static_cast<size_t>(fs::file_size(path)));
  size_t off = 0;
  while (off < out.size()) {
    ssize_t n = ::read(fd, out.data() + off, out.size() - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  ::close(fd);
  return out;
}

// A file of the given layout (written once per process).
fs::path layout_file(SidecarLayout l, bool with_pdf) {
  // The name carries both the layout and the PDF flag, so the variants do not overwrite each
  // other.
  auto path = folder() / (std::string(layout_name(l)) + (with_pdf ? "-pdf" : "") + ".vemu");
  // Callers come here before their timed loops, so building and encoding a missing file is not
  // measured.
  if (!fs::exists(path)) {
    const auto& s = with_pdf ? state_with_pdf() : state_without_pdf();
    write_plain(path, sidecar_test::encode_layout(s, l), false);
  }
  return path;
}

void BM_Encode(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(encode_sidecar(state_with_pdf()));
}

void BM_PlainWrite(benchmark::State& st) {
  // Encoding once outside the loop leaves only the system calls in the timing.
  auto bytes = encode_sidecar(state_with_pdf());
  auto path = folder() / "plain.bin";
  bool sync = st.range(0) != 0;
  for (auto _ : st) write_plain(path, bytes, sync);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes.size()));
}

void BM_Save(benchmark::State& st) {
  auto path = folder() / "saved.vemu";
  for (auto _ : st) {
    // Takes the state rather than ready bytes, so the time covers encoding as well as writing.
    auto ok = write_sidecar_file(path, state_with_pdf());
    if (!ok) st.SkipWithError(ok.error().c_str());
  }
}

void BM_PlainRead(benchmark::State& st) {
  // This is the same file BM_Load reads for the current layout, so their ratio compares equal byte
  // counts.
  auto path = layout_file(SidecarLayout::Current, st.range(0) != 0);
  for (auto _ : st) benchmark::DoNotOptimize(read_plain(path));
}

void BM_Load(benchmark::State& st) {
  auto layout = static_cast<SidecarLayout>(st.range(0));
  auto path = layout_file(layout, st.range(1) != 0);
  for (auto _ : st) {
    auto r = read_sidecar_file(path);
    // A failed load, or one recognised as another layout, would time a different path, so the run
    // is marked as an error.
    if (!r || r->layout != layout) st.SkipWithError("unexpected layout");
    benchmark::DoNotOptimize(r);
  }
  st.SetLabel(std::string(layout_name(layout)) + (st.range(1) ? " with PDF" : " no PDF"));
}

// In memory, without the file: every trial of an older layout shares the one pass.
void BM_Decode(benchmark::State& st) {
  auto layout = static_cast<SidecarLayout>(st.range(0));
  // The file is read once, before timing starts.
  auto bytes = read_plain(layout_file(layout, st.range(1) != 0));
  for (auto _ : st) {
    auto r = decode_sidecar(bytes);
    if (!r || r->layout != layout) st.SkipWithError("unexpected layout");
    benchmark::DoNotOptimize(r);
  }
  st.SetLabel(std::string(layout_name(layout)) + (st.range(1) ? " with PDF" : " no PDF"));
}

void BM_SyncToDoc(benchmark::State& st) {
  const auto& s = state_without_pdf();
  for (auto _ : st) {
    // A new document for each pass makes every sync write the full state instead of meeting the
    // result of the previous pass.
    ydoc::Doc doc(ydoc::DocOptions{.client_id = 1});
    s.sync_to_doc(doc);
    benchmark::DoNotOptimize(doc);
  }
}

void BM_FromDoc(benchmark::State& st) {
  ydoc::Doc doc(ydoc::DocOptions{.client_id = 1});
  state_without_pdf().sync_to_doc(doc);
  for (auto _ : st) benchmark::DoNotOptimize(SidecarState::from_doc(doc));
}

// Benchmark arguments are int64_t, so a layout travels as its number and BM_Load and BM_Decode
// cast it back.
constexpr int64_t L(SidecarLayout l) { return static_cast<int64_t>(l); }

BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
// The first argument is the layout, the second whether the file embeds the PDF.
BENCHMARK(BM_Load)
    ->Args({L(SidecarLayout::Current), 1})
    ->Args({L(SidecarLayout::V14), 1})
    ->Args({L(SidecarLayout::V7), 1})
    ->Args({L(SidecarLayout::V1), 1})
    ->Args({L(SidecarLayout::Current), 0})
    ->Args({L(SidecarLayout::V0), 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)
    ->Args({L(SidecarLayout::Current), 1})
    ->Args({L(SidecarLayout::V14), 1})
    ->Args({L(SidecarLayout::V1), 1})
    ->Args({L(SidecarLayout::Current), 0})
    ->Args({L(SidecarLayout::V0), 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncToDoc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromDoc)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload reports a failed removal through ec instead of throwing. If no
  // benchmark used the folder, this call creates it and removes it again.
  fs::remove_all(folder(), ec);
  return 0;
}
