/*
 * Fetches a release and swaps it in for the executable that was started, on a detached thread that
 * reports through an UpdateSender. run_installer settles on an address, checks it and calls
 * install, which streams the download into a new folder while hashing it, then fetches the
 * signature and checks the two against each other. Only then does replace_executable write a new
 * file next to the target and rename it over. Each step returns its error text upwards, and
 * run_installer ends by sending Failed or Installed.
 */
#include "client/updater/installer.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "client/updater/extract.h"
#include "client/updater/signature.h"
#include "client/updater/update_check.h"
#include "client/updater/version.h"
#include "platform/desktop/process.h"
#include "shared/panic.h"

namespace client::updater {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMaxSigBytes = 4096;

std::string sys_error() { return std::strerror(errno); }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Gives up ownership so that the caller can close the descriptor itself and see the result; the
  // destructor then finds -1 and does nothing.
  int release() { return std::exchange(fd, -1); }
};

// The shared temporary folder is usable when it is a real folder of ours or root's, and when
// others may write to it only under the sticky bit.
shared::Status<std::string> check_temp_parent(const std::string& parent) {
  struct stat st {};
  if (::lstat(parent.c_str(), &st) != 0) return shared::fail(sys_error());
  if (S_ISLNK(st.st_mode)) return shared::fail(fmt::format("the temporary folder {} is a link", parent));
  if (!S_ISDIR(st.st_mode)) return shared::fail(fmt::format("the temporary folder {} is not a folder", parent));
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return shared::fail(fmt::format("the temporary folder {} belongs to another user", parent));
  // Mode 1777 passes through its sticky bit, 0755 because only the owner may write; 0777 and 0775
  // fail.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
    return shared::fail(fmt::format("the temporary folder {} is writable by others", parent));
  return {};
}

shared::Result<std::string> make_update_folder(const InstallOptions& o) {
  std::string parent = o.temp_root;
  if (parent.empty()) {
    std::error_code ec;
    parent = fs::temp_directory_path(ec).string();
    if (ec) return shared::fail(ec.message());
  }
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  // The trailing slashes had to go first: with one left, lstat would follow a link instead of
  // reporting it.
  if (auto ok = check_temp_parent(parent); !ok) return shared::fail(ok.error());
  std::string tmpl = parent + "/vemu_update_XXXXXX";
  // mkdtemp replaces the X's in place, so tmpl then holds the real path, and it creates the folder
  // for its owner only.
  if (!::mkdtemp(tmpl.data())) return shared::fail(sys_error());
  return tmpl;
}

// The result is both the file's name in the update folder and the key by which replace_executable
// picks the unpacking, so a .tgz becomes "update.tar.gz". Anything else counts as the bare
// executable.
std::string download_file_name(const std::string& url) {
  if (url.ends_with(".tar.gz") || url.ends_with(".tgz")) return "update.tar.gz";
  if (url.ends_with(".zip")) return "update.zip";
  return "client";
}

std::string read_running_executable() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

// Read before anything can replace the file: once renamed over, the link names "… (deleted)".
const std::string g_startup_executable = read_running_executable();

shared::Status<std::string> copy_file_into(const std::string& from, int out_fd) {
  Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (in.fd < 0) return shared::fail(sys_error());
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in.fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return shared::fail(sys_error());
    }
    if (n == 0) return {};
    if (!write_all(out_fd, buf.data(), static_cast<size_t>(n))) return shared::fail(sys_error());
  }
}

// Writes the new executable beside the target, then renames it over; the old file stays on any
// failure.
shared::Status<std::string> replace_executable(const std::string& target, const std::string& downloaded,
                                               const std::string& kind, const InstallOptions& o) {
  // rename cannot cross file systems, so the new file is made in the target's own folder.
  const fs::path dir = fs::path(target).parent_path();
  std::string tmp = (dir / ".client-update-XXXXXX").string();
  Fd out{::mkostemp(tmp.data(), O_CLOEXEC)};
  if (out.fd < 0) return shared::fail(sys_error());
  // The text is built before the call, so unlink cannot spoil the errno that sys_error reads.
  auto fail_with = [&](std::string text) -> shared::Status<std::string> {
    ::unlink(tmp.c_str());
    return shared::fail(std::move(text));
  };
  if (kind == "client") {
    if (auto ok = copy_file_into(downloaded, out.fd); !ok) return fail_with(ok.error());
  } else {
    auto n = extract_client(downloaded, kind == "update.zip" ? ArchiveKind::Zip : ArchiveKind::TarGz, out.fd,
                            o.limits.max_bytes);
    if (!n) return fail_with(n.error());
  }
  // mkostemp makes the file 0600, so it must be made executable. It is flushed before the rename,
  // else a crash could leave the target's name on incomplete data.
  if (::fchmod(out.fd, 0755) != 0 || ::fsync(out.fd) != 0) return fail_with(sys_error());
  // A late write error can surface at close, so the result is checked while the old file is still
  // in place.
  if (::close(out.release()) != 0) return fail_with(sys_error());
  const auto& do_rename = o.rename ? o.rename : [](const char* a, const char* b) { return ::rename(a, b); };
  if (do_rename(tmp.c_str(), target.c_str()) != 0) return fail_with(sys_error());
  // Flushes the folder so that the rename itself survives a crash. Errors are ignored, as the new
  // file is already in place.
  Fd d{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) ::fsync(d.fd);
  return {};
}

shared::Status<std::string> install(const std::string& url, const InstallOptions& o) {
  auto folder = make_update_folder(o);
  if (!folder) return shared::fail(folder.error());
  const std::string name = download_file_name(url);
  const std::string file = *folder + "/" + name;

  Sha256 digest;
  {
    Fd out{::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) return shared::fail(sys_error());
    bool write_failed = false;
    // Hashing the data as it passes saves reading the file again. write_failed tells a refused
    // write apart from a failed transfer.
    auto got = download(url, o.limits, o.ca, [&](const char* p, size_t n) {
      digest.update(p, n);
      if (!write_all(out.fd, p, n)) write_failed = true;
      return !write_failed;
    });
    if (!got) return shared::fail(write_failed ? "IoError: " + sys_error() : got.error());
    if (::close(out.release()) != 0) return shared::fail(sys_error());
  }
  const std::string hex = digest.hex();

  // The signature travels beside the download, from the same approved host.
  std::string sig_text;
  auto sig = download(signature_address(url),
                      DownloadLimits{o.limits.connect, o.limits.low_speed_bytes, o.limits.low_speed_time, kMaxSigBytes},
                      o.ca, [&](const char* p, size_t n) {
                        sig_text.append(p, n);
                        return true;
                      });
  if (!sig) return shared::fail("SignatureError: the signature could not be fetched: " + sig.error());
  // Nothing has touched the target up to here, so a failed check leaves it unchanged.
  if (auto ok = check_signed_release(sig_text, hex, o.public_key); !ok) return ok;
  if (auto ok = replace_with_download(file, name, o); !ok) return ok;
  std::error_code ec;
  // With ec a failed clean-up does not throw, and its error is dropped since the installation is
  // done.
  fs::remove_all(*folder, ec);
  return {};
}

}  // namespace

shared::Status<std::string> check_signed_release(const std::string& sig_text, const std::string& sha256_hex,
                                                 const std::string& public_key) {
  if (public_key.empty()) return shared::fail("SignatureError: no update signing key is built in");
  auto release = parse_sig_file(sig_text);
  if (!release) return shared::fail("SignatureError: the signature file does not read");
  if (!verify_release(public_key, *release, sha256_hex))
    return shared::fail("SignatureError: the download does not match its signature");
  // The signature is settled first. Then an equal version is refused as well as an older one: if
  // kClientVersion were 1.4.0, 1.4.0 and 1.3.9 would fail and 1.4.1 would pass. A version that
  // does not parse also fails.
  const auto signed_version = parse_semver(release->version);
  const auto current = parse_semver(kClientVersion);
  if (!signed_version || !current || compare_semver(*signed_version, *current) <= 0)
    return shared::fail(
        fmt::format("VersionError: the signed version {} is not newer than {}", release->version, kClientVersion));
  return {};
}

shared::Status<std::string> replace_with_download(const std::string& file, const std::string& name,
                                                  const InstallOptions& o) {
  const std::string& target = o.target.empty() ? startup_executable() : o.target;
  if (target.empty()) return shared::fail("the running executable cannot be found");
  return replace_executable(target, file, name, o);
}

const std::string& startup_executable() { return g_startup_executable; }

// target, temp_root and rename stay empty, which selects the start-up path, the system's folder
// and the plain rename.
InstallOptions default_install_options() {
  InstallOptions o;
  o.public_key = built_in_update_key();
  o.ca = ca_paths_from_env();
  return o;
}

std::string signature_address(const std::string& download) {
  const size_t q = download.find_first_of("?#");
  if (q == std::string::npos) return download + ".sig";
  std::string out = download.substr(0, q) + ".sig";
  // "a.zip?x=1#top" has q = 5 and the # at 9, so 4 characters are kept, giving "a.zip.sig?x=1".
  // Without a # the count runs past the end and substr stops there.
  if (download[q] == '?') out += download.substr(q, download.find('#', q) - q);
  return out;
}

void run_installer(const std::string& check_url, const UpdateSender& tx, std::optional<std::string> download_url,
                   const InstallOptions& opts) {
  tx.send({UpdateStatus::Installing{"Connecting to update server...", 10.0f}});
  std::string url;
  if (download_url && !download_url->empty()) {
    url = *download_url;
  } else {
    // Kept when the manifest cannot be fetched or read, or names no address.
    url = default_download_url();
    if (auto body = fetch_manifest(check_url)) {
      if (auto m = parse_release_manifest(*body); m && m->download_url) url = *m->download_url;
    }
  }
  // Applies to every source of the address, the caller's included. The derived signature address
  // is tested too, as install will fetch it as well.
  if (!is_trusted_download_url_for(url, check_url) || !is_clean_address(url) ||
      !is_trusted_download_url_for(signature_address(url), check_url)) {
    tx.send({UpdateStatus::Failed{fmt::format("Update refused: {} is not an approved HTTPS download location.", url)}});
    return;
  }
  tx.send({UpdateStatus::Installing{"Downloading & installing binary...", 40.0f}});
  if (auto ok = install(url, opts); !ok) {
    tx.send({UpdateStatus::Failed{"Update failed: " + ok.error()}});
    return;
  }
  tx.send({UpdateStatus::Installed{}});
}

void perform_self_update_with(std::string check_url, UpdateSender tx, std::optional<std::string> download_url,
                              InstallOptions opts) {
  try {
    // The thread owns its arguments, moved in here, as the caller may have returned long before it
    // ends.
    std::thread([check_url = std::move(check_url), tx = std::move(tx), download_url = std::move(download_url),
                 opts = std::move(opts)] {
      shared::run_guarded([&] { run_installer(check_url, tx, download_url, opts); });
    }).detach();
  } catch (const std::system_error&) {
    shared::panic("failed to spawn thread");
  }
}

void perform_self_update(UpdateSender tx, std::optional<std::string> download_url) {
  perform_self_update_with(update_check_url(), std::move(tx), std::move(download_url), default_install_options());
}

}  // namespace client::updater
