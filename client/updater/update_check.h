#pragma once
// The version check: asks the service which client version is current.
#include <optional>
#include <string>
#include <string_view>

#include "client/app/update_status.h"

namespace client::updater {

struct ReleaseManifest {
  std::string version;
  std::optional<std::string> download_url;
  std::optional<std::string> message;
};

// CRDT_UPDATE_CHECK_URL, else CRDT_UPDATE_MANIFEST_URL (either taken as it stands, empty too),
// else the built-in version endpoint.
std::string update_check_url();
// "https://" + service host + "/downloads/client-linux"
std::string default_download_url();

// An object with a text "version" and optional (or null) texts "download_url" and "message";
// other keys are ignored, a repeated key does not read.
std::optional<ReleaseManifest> parse_release_manifest(std::string_view body);

// The check itself, on the calling thread: Checking, then Idle or UpToDate and maybe
// UpdateAvailable.
void run_version_check(const UpdateSender& tx);
// Runs the check on a thread of its own and returns at once.
void start_version_check_thread(UpdateSender tx);

}  // namespace client::updater
