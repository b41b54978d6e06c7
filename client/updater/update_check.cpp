/*
 * Fetches a small JSON manifest and reports the outcome as a series of statuses on the sender.
 * run_version_check picks the address, fetches, parses and compares in turn, and
 * start_version_check_thread wraps it in a detached thread. A failed fetch or an unreadable
 * manifest ends in Idle, with no reason passed on.
 */
#include "client/updater/update_check.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "client/updater/update_http.h"
#include "client/updater/version.h"
#include "shared/codec/codec.h"
#include "shared/panic.h"
#include "shared/relay/relay_address.h"
#include "shared/sys/env.h"

namespace client::updater {

std::string update_check_url() {
  for (const char* name : {"CRDT_UPDATE_CHECK_URL", "CRDT_UPDATE_MANIFEST_URL"}) {
    auto v = shared::sys::env_var(name);
    // A value that is not UTF-8 is passed over and the next name is tried.
    if (v && shared::codec::valid_utf8(*v)) return *v;
  }
  return fmt::format("https://{}/api/client/version?os={}", shared::relay::kServiceHost, kPlatform);
}

std::string default_download_url() {
  return fmt::format("https://{}/downloads/client-{}", shared::relay::kServiceHost, kPlatform);
}

std::optional<ReleaseManifest> parse_release_manifest(std::string_view body) {
  bool duplicate = false;
  std::set<std::string> keys;
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(
        body.begin(), body.end(),
        [&](int depth, nlohmann::json::parse_event_t ev, nlohmann::json& parsed) {
          // Depth 1 is the outermost object, so keys may repeat inside nested ones. The parsed
          // object keeps one value per key, so a repeat has to be noticed here.
          if (depth == 1 && ev == nlohmann::json::parse_event_t::key && !keys.insert(parsed.get<std::string>()).second)
            duplicate = true;
          return true;
        });
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (duplicate || !j.is_object()) return std::nullopt;
  ReleaseManifest m;
  auto v = j.find("version");
  if (v == j.end() || !v->is_string()) return std::nullopt;
  m.version = v->get<std::string>();
  auto opt = [&](const char* key, std::optional<std::string>& out) {
    auto it = j.find(key);
    // An absent key and a null both leave the field empty; another type refuses the whole
    // manifest.
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (!opt("download_url", m.download_url) || !opt("message", m.message)) return std::nullopt;
  return m;
}

void run_version_check(const UpdateSender& tx) {
  tx.send({UpdateStatus::Checking{}});
  auto body = fetch_manifest(update_check_url());
  if (!body) {
    tx.send({UpdateStatus::Idle{}});
    return;
  }
  auto m = parse_release_manifest(*body);
  if (!m) {
    tx.send({UpdateStatus::Idle{}});
    return;
  }
  // Sent even when a newer version is found, in which case UpdateAvailable follows as the last
  // status.
  tx.send({UpdateStatus::UpToDate{m->version}});
  if (is_newer_version(kClientVersion, m->version)) {
    tx.send({UpdateStatus::UpdateAvailable{
        m->version, m->download_url.value_or(default_download_url()),
        m->message.value_or(fmt::format("A new update (v{}) is required to join collaborative rooms.", m->version))}});
  }
}

void start_version_check_thread(UpdateSender tx) {
  try {
    // The thread owns the sender, since the caller's frame may be gone before the check ends.
    std::thread([tx = std::move(tx)] { shared::run_guarded([&] { run_version_check(tx); }); }).detach();
  } catch (const std::system_error&) {
    shared::panic("failed to spawn thread");
  }
}

}  // namespace client::updater
