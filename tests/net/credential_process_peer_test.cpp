// A session stored by one process loads in the next: the file store, and the desktop secret
// store on a private session bus with an unlocked keyring. Without a bus the secret store
// gives none and sign-out still completes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/net/child_process.h"

namespace {

namespace fs = std::filesystem;

// A fresh home folder for each test, removed with all its contents when the test ends.
struct TempHome {
  TempHome() {
    char tmpl[] = "/tmp/net-home-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempHome() { fs::remove_all(path); }
  std::string path;
};

std::string run(const std::string& script) {
  return net_test::run_capture({"sh", "-c", script}).value_or("");
}

TEST(CredentialProcess, FileStoreAcrossProcesses) {
  TempHome home;
  // env -i empties the environment, so no setting of the caller can pick another store or folder.
  // The tool's path is a string literal macro, joined to its neighbours by the compiler.
  std::string pre = "env -i HOME=" + home.path + " " NET_CREDENTIAL_TOOL " ";
  EXPECT_EQ(run(pre + "store tok a@x"), "backend file\nstored\n");
  EXPECT_EQ(run(pre + "load"), "backend file\nloaded tok a@x\n");
  EXPECT_TRUE(fs::exists(home.path + "/.config/zorvyvemu/session.json"));
  EXPECT_EQ(run(pre + "clear"), "backend file\ncleared\n");
  EXPECT_EQ(run(pre + "load"), "backend file\nnone\n");
}

TEST(CredentialProcess, SecretStoreAcrossProcesses) {
  TempHome home;
  std::string tool = std::string("VEMU_CREDENTIAL_STORE=keyring ") + NET_CREDENTIAL_TOOL;
  // All the calls share one dbus-run-session because the bus ends with its command. Each tool call
  // is still a process of its own, so the load can only get the session from the keyring. The last
  // clear finds nothing stored and still succeeds.
  std::string script = "export HOME=" + home.path + " XDG_RUNTIME_DIR=" + home.path +
                       "; dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets "
                       ">/dev/null 2>&1; " + tool + " store tok a@x; " + tool + " load; " + tool + " clear; " + tool +
                       " load; " + tool + " clear' 2>/dev/null";
  EXPECT_EQ(run(script),
            "backend secret-service\nstored\n"
            "backend secret-service\nloaded tok a@x\n"
            "backend secret-service\ncleared\n"
            "backend secret-service\nnone\n"
            "backend secret-service\ncleared\n");
}

TEST(CredentialProcess, SecretStoreWithoutABus) {
  TempHome home;
  // The bus address names a socket in the empty home folder, so connecting fails. The backend
  // stays secret-service and does not fall back to the file.
  std::string pre = "env -i HOME=" + home.path + " DBUS_SESSION_BUS_ADDRESS=unix:path=" + home.path +
                    "/no-bus VEMU_CREDENTIAL_STORE=keyring " NET_CREDENTIAL_TOOL " ";
  EXPECT_EQ(run(pre + "load 2>/dev/null"), "backend secret-service\nnone\n");
  EXPECT_EQ(run(pre + "signout 2>/dev/null"), "backend secret-service\nsigned out\n");
}

}  // namespace
