// The real cantelior under a display (run it inside xvfb-run -a -s "-screen 0 1280x800x24"), with
// frame_probe preloaded to log the time of every buffer swap.
//   launch: from the spawn to the first swap, at home and with a PDF named on the command line;
//   idle:   swaps during 10 s that start 3 s after the first frame, at home and in a still document.
// The launch is split at the two start-up lines of standard output: process start to the launch
// line, the launch line to "state initialized" (window, GL, fonts, the application object), and
// from there to the first swap.
// Usage: shell_launch_bench [--runs N] [--idle SECONDS]
#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Launches the program again and again in a temporary directory and turns timestamps from two
// sources into the printed figures. start spawns the child with the probe preloaded and a thread
// that stamps its standard output, first_frame polls the file the probe appends to, and stop ends
// both child and thread. Stamps from the parent, the thread and the probe can be subtracted from
// each other because they share one clock. The output stamps are read after stop, whose join means
// the thread has finished with them.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, as the probe's stamps

int64_t now_ns() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// A file that does not exist yet gives an empty list, which first_frame takes as no swap so far.
std::vector<int64_t> read_stamps(const fs::path& file) {
  std::vector<int64_t> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(std::strtoll(line.c_str(), nullptr, 10));
  return out;
}

void write_pdf(const fs::path& path) {
  std::ofstream(path) << "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >> endobj\n"
                         "4 0 obj << /Length 30 >> stream\n0.5 g 72 600 468 40 re f\nendstream endobj\n"
                         "trailer << /Root 1 0 R >>\n%%EOF\n";
}

struct Run {
  pid_t pid = -1;
  int64_t spawned_ns = 0;
  fs::path probe;
  // When the two start-up lines arrived on standard output (0: not yet).
  std::shared_ptr<std::atomic<int64_t>> launch_line_ns = std::make_shared<std::atomic<int64_t>>(0);
  // Both stamps are shared because the reader thread holds its own references: a Run can then be
  // moved while the thread runs, which an atomic member would forbid.
  std::shared_ptr<std::atomic<int64_t>> ready_line_ns = std::make_shared<std::atomic<int64_t>>(0);
  std::thread reader;
};

// A line gets the time at which the chunk holding its newline arrived, so two lines in one chunk
// share a stamp and the split between them reads 0. The loop ends at end of file or on a read
// error, and the function then closes the descriptor it was given.
void read_lines(int fd, std::shared_ptr<std::atomic<int64_t>> launch, std::shared_ptr<std::atomic<int64_t>> ready) {
  std::string buf;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    const int64_t t = now_ns();
    buf.append(chunk, size_t(n));
    for (size_t nl; (nl = buf.find('\n')) != std::string::npos; buf.erase(0, nl + 1)) {
      std::string_view line(buf.data(), nl);
      // Zero means not seen yet, so only the first matching line is stamped.
      if (!*launch && line.find("Launching Desktop App window") != std::string_view::npos) *launch = t;
      if (!*ready && line.find("GUI application state initialized") != std::string_view::npos) *ready = t;
    }
  }
  close(fd);
}

Run start(const fs::path& dir, const std::vector<std::string>& args) {
  fs::path home = dir / "home";
  fs::create_directories(home);
  Run r;
  r.probe = dir / "frames";
  // The probe opens its file for appending, so stamps left by an earlier run would be taken for
  // this run's first frame.
  fs::remove(r.probe);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    if (v.starts_with("HOME=") || v.starts_with("XDG_") || v.starts_with("VEMU_") || v.starts_with("LD_PRELOAD=") ||
        v.starts_with("CANTELIOR_FRAME_PROBE="))
      continue;
    env.emplace_back(v);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
  env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
  env.push_back(std::string("LD_PRELOAD=") + FRAME_PROBE);
  env.push_back("CANTELIOR_FRAME_PROBE=" + r.probe.string());
  std::vector<char*> envp, argv;
  // Pointers are taken only once env is complete: a later push_back could reallocate it and leave
  // them dangling.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string bin = CANTELIOR_BIN;
  std::vector<std::string> a{bin};
  a.insert(a.end(), args.begin(), args.end());
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, (dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  r.spawned_ns = now_ns();
  if (posix_spawn(&r.pid, bin.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) r.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end has to go, or the reader would never see end of file and the join in
  // stop would block.
  close(out[1]);
  r.reader = std::thread(read_lines, out[0], r.launch_line_ns, r.ready_line_ns);
  return r;
}

// The child is reaped before the join, because the reader ends only when the child's end of the
// pipe closes. Resetting pid makes a second call do nothing.
void stop(Run& r) {
  if (r.pid <= 0) return;
  kill(r.pid, SIGTERM);
  int st = 0;
  waitpid(r.pid, &st, 0);
  r.pid = -1;
  if (r.reader.joinable()) r.reader.join();
}

// The first swap's time, or 0 when none came within 30 s.
int64_t first_frame(const Run& r) {
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until) {
    auto s = read_stamps(r.probe);
    if (!s.empty()) return s.front();
    // The polling step does not blur the result, since the time returned is the probe's own stamp.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  double idle_s = 10;
  // Options are read in pairs, so a last flag without a value is ignored. A count that does not
  // parse becomes 0 and is raised to 1.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--idle")) idle_s = std::max(1.0, std::atof(argv[i + 1]));
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no DISPLAY: run inside xvfb-run -a -s \"-screen 0 1280x800x24\"\n");
    return 2;
  }
  char tmpl[] = "/tmp/shell_launch_bench.XXXXXX";
  if (!mkdtemp(tmpl)) return 2;
  const fs::path dir = tmpl;
  const fs::path pdf = dir / "score.pdf";
  write_pdf(pdf);
  int failures = 0;

  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* idle_target;
  };
  const Case cases[] = {{"home", {}, "<= 11"}, {"document", {pdf.string()}, "0"}};
  for (const auto& c : cases) {
    std::vector<double> ms, to_launch_line, to_ready_line, to_swap;
    for (int i = 0; i < runs; ++i) {
      // With the home directory gone, each launch starts without settings saved by the one before.
      fs::remove_all(dir / "home");
      Run r = start(dir, c.args);
      const int64_t first = r.pid > 0 ? first_frame(r) : 0;
      stop(r);
      if (!first) {
        ++failures;
        continue;
      }
      ms.push_back(double(first - r.spawned_ns) / 1e6);
      const int64_t launch = *r.launch_line_ns, ready = *r.ready_line_ns;
      // A run lacking either line still counts in the total, so the split medians can rest on
      // fewer runs.
      if (launch && ready) {
        to_launch_line.push_back(double(launch - r.spawned_ns) / 1e6);
        to_ready_line.push_back(double(ready - launch) / 1e6);
        to_swap.push_back(double(first - ready) / 1e6);
      }
    }
    if (ms.empty()) {
      std::printf("launch_%s: no frame\n", c.name);
      continue;
    }
    std::printf("launch_%s_to_first_frame_ms median=%.1f min=%.1f max=%.1f runs=%zu (target <= 500)\n", c.name,
                median(ms), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
                ms.size());
    std::printf("  split (medians, ms): to the launch line %.1f, to state initialized %.1f, to the first swap %.1f\n",
                median(to_launch_line), median(to_ready_line), median(to_swap));

    fs::remove_all(dir / "home");
    Run r = start(dir, c.args);
    const int64_t first = r.pid > 0 ? first_frame(r) : 0;
    if (!first) {
      stop(r);
      ++failures;
      std::printf("idle_%s: no frame\n", c.name);
      continue;
    }
    // With a first swap at 5 s and the default 10 s, the window runs from 8 s up to but not
    // including 18 s.
    const int64_t from = first + 3'000'000'000LL, to = from + int64_t(idle_s * 1e9);
    // The extra 50 ms lets swaps from the very end of the window reach the file before it is read.
    std::this_thread::sleep_for(std::chrono::nanoseconds(to - now_ns() + 50'000'000));
    auto stamps = read_stamps(r.probe);
    stop(r);
    const auto n = std::count_if(stamps.begin(), stamps.end(), [&](int64_t t) { return t >= from && t < to; });
    std::printf("idle_%s_frames_in_%gs=%ld (frames before the window: %ld; target %s)\n", c.name, idle_s, long(n),
                long(std::count_if(stamps.begin(), stamps.end(), [&](int64_t t) { return t < from; })),
                c.idle_target);
  }
  fs::remove_all(dir);
  return failures ? 1 : 0;
}
