// The update window against the fake update service (Node, HTTPS on loopback, a release signed
// here): "⬇ Update Now" installs over a dummy executable and reaches the installed state; a
// double click downloads once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "client/ui/app_shell.h"
#include "client/updater/installer.h"
#include "client/updater/signature.h"
#include "tests/crash/signing_key.h"
#include "tests/crash/update_service_rig.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"

namespace {

namespace app = client::app;
namespace fs = std::filesystem;
namespace up = client::updater;
using S = up::UpdateStatus;
using namespace std::chrono_literals;

// The signed release, the service answers and the target are set up first, because the click
// starts an install that reads them all. Only the self_update hook is replaced, so the click, the
// install and the window's states run through the application's own code.
TEST(UpdateInstall, UpdateNowInstallsASignedReleaseOnce) {
  char tmpl[] = "/tmp/cantelior-update-window-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  ASSERT_TRUE(update_test::make_test_tls(dir));
  update_test::Service service(dir + "/srv.key", dir + "/srv.pem");
  ASSERT_GT(service.port, 0);
  update_test::SigningKey key;

  // The digest is taken over the same bytes that are written to the served file, and the signature
  // file is made from that digest and "0.1.44". Change the version here and in UpdateAvailable
  // below together.
  const std::string release = "#!/bin/sh\necho new client\n";
  update_test::write_file(dir + "/release", release);
  up::Sha256 digest;
  digest.update(release.data(), release.size());
  service.answer("/downloads/client-linux", {{"file", dir + "/release"}});
  service.answer("/downloads/client-linux.sig", {{"body", key.sig_file_for_digest("0.1.44", digest.hex())}});

  fs::create_directories(dir + "/bin");
  fs::create_directories(dir + "/tmp");
  ::chmod((dir + "/tmp").c_str(), 0700);
  const std::string target = dir + "/bin/client";
  // The old content differs from the release, so the comparison at the end can pass only if the
  // file was really replaced.
  update_test::write_file(target, "#!old\n");
  ::chmod(target.c_str(), 0755);

  harness::FrameHarness h;
  auto shell = harness::sandboxed_shell(h);
  auto& a = shell->app();
  a.mode.value = app::AppMode::LocalDocument{};
  a.account.bootstrapped = true;
  const std::string check = service.url("/api/client/version");
  // The lambda holds check, key, target and dir by reference, so they must still be alive whenever
  // the hook runs.
  a.services().self_update = [&](up::UpdateSender tx, std::optional<std::string> url) {
    up::InstallOptions o;
    o.public_key = key.public_b64();
    o.target = target;
    o.temp_root = dir + "/tmp";
    o.ca = up::CaPaths{dir + "/ca.pem", ""};
    up::perform_self_update_with(check, std::move(tx), std::move(url), std::move(o));
  };
  // The offer is put straight into the state, so no version check has to run before the button
  // appears.
  a.updates.current = S{S::UpdateAvailable{"0.1.44", service.url("/downloads/client-linux"), "Update please"}};
  a.status.windows.update_required_open = true;
  for (int i = 0; i < 3; ++i) h.frame(*shell);

  // Keeps only an exact match among the texts the harness returns, and gives null when there is
  // none.
  auto find = [&](std::string_view t) -> const client::theme::RecordedShape* {
    for (const auto* s : h.texts(t))
      if (s->text == t) return s;
    return nullptr;
  };
  const auto* button = find("\u2B07 Update Now");
  ASSERT_TRUE(button);
  // The centre is copied because the second click uses it after another frame, when the button may
  // no longer be drawn.
  const ImVec2 at = button->rect.center();
  h.click(at.x, at.y);
  h.frame(*shell);
  h.click(at.x, at.y);
  for (int i = 0; i < 4; ++i) h.frame(*shell);

  bool installed = false;
  // Waits at most 400 times 25 ms, about 10 seconds of sleep, and draws a frame each round so the
  // window can show progress. A timeout only fails an EXPECT, so the cleanup below still runs.
  for (int i = 0; i < 400 && !installed; ++i) {
    std::this_thread::sleep_for(25ms);
    h.frame(*shell);
    installed = find("\u2705 Update Installed Successfully!") != nullptr;
  }
  EXPECT_TRUE(installed);
  for (int i = 0; i < 3; ++i) h.frame(*shell);  // the window takes its new size
  EXPECT_EQ(update_test::read_file(target), release);
  int downloads = 0;
  // The whole target is compared, so the request for the .sig file is not counted as a download.
  for (const auto& r : service.requests())
    if (r["target"] == "/downloads/client-linux") ++downloads;
  EXPECT_EQ(downloads, 1);
  EXPECT_TRUE(find("\U0001F504 Restart Now"));
  // With an error code, a failed cleanup does not throw and so cannot fail the test.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
