#pragma once
// The installer: downloads a signed release, checks it, and puts the new executable in place of
// the running one, reporting through the update queue.
#include <functional>
#include <optional>
#include <string>

#include "client/updater/update_http.h"
#include "client/updater/update_status.h"
#include "shared/result.h"

namespace client::updater {

struct InstallOptions {
  std::string public_key;  // Base64 Ed25519 key; empty: every install fails
  std::string target;      // the executable to replace; empty: the one started (its path at start-up)
  std::string temp_root;   // empty: the system's temporary folder
  CaPaths ca;
  DownloadLimits limits;
  // The final rename (tests inject failures).
  std::function<int(const char* from, const char* to)> rename;
};

// The built-in key, the certificates named by the environment, the running executable.
InstallOptions default_install_options();

// "X" -> "X.sig", with any query kept after it.
std::string signature_address(const std::string& download);

// The steps after the download: the ".sig" text against the digest and the key, with the
// rollback rule; then the new executable ("client", "update.tar.gz" or "update.zip" by `name`)
// in place of the target.
shared::Status<std::string> check_signed_release(const std::string& sig_text, const std::string& sha256_hex,
                                                 const std::string& public_key);
shared::Status<std::string> replace_with_download(const std::string& file, const std::string& name,
                                                  const InstallOptions& opts);

// One installation on the calling thread.
void run_installer(const std::string& check_url, const UpdateSender& tx, std::optional<std::string> download_url,
                   const InstallOptions& opts);

// Start the installer thread and return at once.
void perform_self_update_with(std::string check_url, UpdateSender tx, std::optional<std::string> download_url,
                              InstallOptions opts);
void perform_self_update(UpdateSender tx, std::optional<std::string> download_url);

}  // namespace client::updater
