// The stored session through the desktop's secret store: a browser sign-in in one process stores
// it in the keyring, the next process starts signed in, and a sign-out removes it. Each step is a
// process of its own on one private session bus with an unlocked keyring and a temporary home.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/net/child_process.h"
#include "tests/net/fake_service.h"

namespace {

TEST(SessionKeyring, BrowserSignInStoresTheNextStartIsSignedInSignOutRemoves) {
  net_test::FakeService svc;
  char tmpl[] = "/tmp/keyring-home-XXXXXX";
  const std::string home = mkdtemp(tmpl);
  const std::string env = "HOME=" + home + " XDG_RUNTIME_DIR=" + home + " XDG_CONFIG_HOME=" + home +
                          "/.config XDG_DATA_HOME=" + home + "/.local/share AUTH_SERVER_URL=" + svc.origin() +
                          " VEMU_CREDENTIAL_STORE=keyring";
  const std::string tool = SESSION_TOOL, cred = NET_CREDENTIAL_TOOL;
  const std::string steps = tool + " sign-in; " + cred + " load; " + tool + " start; " + tool + " sign-out; " + cred +
                            " load; " + tool + " start";
  const std::string script = "export " + env +
                             "; dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock "
                             "--components=secrets >/dev/null 2>&1; " + steps + "' 2>/dev/null";
  const std::string out = net_test::run_capture({"sh", "-c", script}).value_or("");
  const bool file_written = std::filesystem::exists(home + "/.config/zorvyvemu/session.json");
  std::filesystem::remove_all(home);
  EXPECT_FALSE(file_written);  // the keyring, not the file store
  EXPECT_EQ(out,
            "signed in anna@example.invalid\n"
            "backend secret-service\nloaded desk-code-1 anna@example.invalid\n"
            "signed in anna@example.invalid\n"
            "signed out\n"
            "backend secret-service\nnone\n"
            "signed out\n");
}

}  // namespace
