// Verify, extract and replace with a signed 64 MiB .tar.gz, against the bare cost of the same
// archive: gunzip, write and fsync. Both write the executable beside a dummy target in a
// temporary folder. Prints the medians of five runs and their ratio.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "client/updater/installer.h"
#include "client/updater/signature.h"
#include "tests/crash/signing_key.h"

namespace fs = std::filesystem;
namespace up = client::updater;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kSize = size_t(64) << 20;

// Executable-like bytes: runs of repeated words among noise (gzip gets about 3:1).
std::vector<char> payload() {
  std::vector<char> b(kSize);
  std::mt19937 rng(7);
  for (size_t i = 0; i < b.size();) {
    const uint32_t r = rng();
    const size_t run = std::min<size_t>(b.size() - i, 16 + (r & 63));
    if (r & 0x100) std::fill_n(b.begin() + i, run, char(r >> 24));
    else
      for (size_t k = 0; k < run; ++k) b[i + k] = char(rng());
    i += run;
  }
  return b;
}

void write_tar_gz(const std::string& path, const std::vector<char>& bytes) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  archive_write_open_filename(a, path.c_str());
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, "client");
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0755);
  archive_entry_set_size(e, la_int64_t(bytes.size()));
  archive_write_header(a, e);
  archive_write_data(a, bytes.data(), bytes.size());
  archive_entry_free(e);
  archive_write_close(a);
  archive_write_free(a);
}

// The digest as the download computes it while the body streams to disk.
std::string file_sha256(const std::string& path) {
  up::Sha256 h;
  std::vector<char> buf(1 << 16);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) h.update(buf.data(), size_t(n));
  ::close(fd);
  return h.hex();
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("install-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string archive_path = (dir / "update.tar.gz").string();
  const auto bytes = payload();
  write_tar_gz(archive_path, bytes);
  const update_test::SigningKey key;
  const std::string target = (dir / "client").string();

  std::vector<double> ours, bare;
  for (int run = 0; run < 5; ++run) {
    { std::ofstream(target, std::ios::binary) << "old"; }
    auto t0 = Clock::now();
    const std::string hex = file_sha256(archive_path);
    const double hash_ms = ms_since(t0);
    const std::string sig = key.sig_file_for_digest("0.2.0", hex);  // the release side, not measured
    t0 = Clock::now();
    up::InstallOptions o;
    o.public_key = key.public_b64();
    o.target = target;
    if (auto ok = up::check_signed_release(sig, hex, o.public_key); !ok) {
      std::fprintf(stderr, "%s\n", ok.error().c_str());
      return 1;
    }
    if (auto ok = up::replace_with_download(archive_path, "update.tar.gz", o); !ok) {
      std::fprintf(stderr, "%s\n", ok.error().c_str());
      return 1;
    }
    ours.push_back(hash_ms + ms_since(t0));
    if (fs::file_size(target) != kSize) return 1;

    // The baseline: gunzip the same file, write it and fsync.
    t0 = Clock::now();
    gzFile gz = gzopen(archive_path.c_str(), "rb");
    gzbuffer(gz, 1 << 17);
    const std::string plain = (dir / "plain").string();
    const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buf(1 << 16);
    for (int n; (n = gzread(gz, buf.data(), unsigned(buf.size()))) > 0;)
      if (::write(fd, buf.data(), size_t(n)) != n) return 1;
    ::fsync(fd);
    ::close(fd);
    gzclose(gz);
    bare.push_back(ms_since(t0));
  }
  const double a = median(ours), b = median(bare);
  std::printf("signed 64 MiB .tar.gz: verify + extract + replace %.1f ms; gunzip + write + fsync %.1f ms; ratio %.2f\n",
              a, b, a / b);
  fs::remove_all(dir);
  return 0;
}
