// Session storage: store selection, paths, file permissions, failed writes, memory copies.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "client/credentials/credential_store.h"
#include "tests/net/env_guard.h"

namespace {

using namespace client::credentials;
namespace fs = std::filesystem;

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/net-cred-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

void write_file(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
// The mask drops the file type and keeps the permission bits, so the result compares directly with
// 0600.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(CredentialStore, Selection) {
  net_test::EnvGuard env;
  // Surrounding white space is ignored but case counts, so "Memory" falls to the file store like
  // an unset value.
  struct Case {
    std::optional<std::string> value;
    std::string backend;
  } cases[] = {{std::nullopt, "file"},     {" keyring ", "secret-service"}, {"keychain", "secret-service"},
               {"memory", "memory"},       {"Memory", "file"},              {"file", "file"},
               {"\tmemory\n", "memory"}};
  for (const auto& c : cases) {
    if (c.value) env.vars["VEMU_CREDENTIAL_STORE"] = *c.value;
    else env.vars.erase("VEMU_CREDENTIAL_STORE");
    EXPECT_EQ(default_store()->backend_name(), c.backend) << c.value.value_or("<unset>");
  }
}

TEST(CredentialStore, Paths) {
  net_test::EnvGuard env;
  EXPECT_EQ(default_credential_dir(), fs::path("."));  // HOME unset: the working directory
  EXPECT_EQ(FileStore::make().path(), fs::path("./session.json"));
  env.vars["HOME"] = "/home/anna";
  EXPECT_EQ(default_credential_dir(), fs::path("/home/anna/.config/zorvyvemu"));
  // An empty XDG_CONFIG_HOME counts as set: the folder becomes relative and HOME is not consulted.
  // An empty VEMU_CREDENTIAL_DIR, below, counts as unset.
  env.vars["XDG_CONFIG_HOME"] = "";
  EXPECT_EQ(default_credential_dir(), fs::path("zorvyvemu"));
  env.vars["XDG_CONFIG_HOME"] = "/cfg";
  env.vars["VEMU_CREDENTIAL_DIR"] = "";
  EXPECT_EQ(FileStore::make().path(), fs::path("/cfg/zorvyvemu/session.json"));
  env.vars["VEMU_CREDENTIAL_DIR"] = "/creds";
  env.vars["VEMU_PROFILE"] = " alice ";
  EXPECT_EQ(FileStore::make().path(), fs::path("/creds/session_alice.json"));
  EXPECT_EQ(KeyringStore::make().account(), "session_alice");
  EXPECT_EQ(KeyringStore::make().service(), "com.zorvyvemu.client");
  // A profile of blanks trims to nothing, so the plain names without a suffix return.
  env.vars["VEMU_PROFILE"] = "  ";
  EXPECT_EQ(FileStore::make().path(), fs::path("/creds/session.json"));
  EXPECT_EQ(KeyringStore::make().account(), "session");
}

TEST(CredentialStore, ContentRules) {
  // Unknown keys are allowed, but a missing field, a wrong type, a repeated key or an array makes
  // the whole text invalid.
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{R"({"token":"t","email":"e"})", true},
               {R"({"token":"t","email":"e","extra":1})", true},
               {R"({"token":"t"})", false},
               {R"({"token":"t","email":5})", false},
               {R"({"token":"t","email":"e","token":"u"})", false},
               {R"(["t","e"])", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(parse_credential(c.text).has_value(), c.valid) << c.text;
  EXPECT_EQ(credential_json({"t\"1", "e"}), R"({"token":"t\"1","email":"e"})");
}

TEST(CredentialStore, FileRoundTripAndPermissions) {
  TempDir d;
  auto store = FileStore::in_dir(d.path / "a" / "b", "");
  EXPECT_FALSE(store.load());
  EXPECT_TRUE(store.clear().has_value());  // never written
  ASSERT_TRUE(store.store({"tok", "a@x"}).has_value());  // creates the folders
  EXPECT_EQ(store.load(), (StoredCredential{"tok", "a@x"}));
  EXPECT_EQ(mode_of(store.path()), 0600u);
  ::chmod(store.path().c_str(), 0644);
  // The file was just opened up to 0644; storing again must bring it back to 0600, not keep the
  // mode it finds.
  ASSERT_TRUE(store.store({"tok2", "a@x"}).has_value());
  EXPECT_EQ(mode_of(store.path()), 0600u);
  ASSERT_TRUE(store.clear().has_value());
  EXPECT_FALSE(fs::exists(store.path()));
  write_file(store.path(), R"({"token":"t"})");
  EXPECT_FALSE(store.load());
  EXPECT_TRUE(fs::exists(store.path()));  // a foreign file is left alone
}

TEST(CredentialStore, FailedWriteKeepsTheOldFile) {
  TempDir d;
  auto store = FileStore::in_dir(d.path, "");
  ASSERT_TRUE(store.store({"old", "a@x"}).has_value());
  // Writes past 16 bytes fail (works as root too).
  ::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit drops to 16 bytes. The hard limit keeps its old value because a process
  // without privileges could not raise it again. With SIGXFSZ ignored, a write past the limit
  // returns an error instead of killing the test.
  rlimit old{}, small{16, 16};
  getrlimit(RLIMIT_FSIZE, &old);
  small.rlim_max = old.rlim_max;
  setrlimit(RLIMIT_FSIZE, &small);
  auto r = store.store({std::string(100, 'x'), "a@x"});
  // The limit holds for the whole process, so it is lifted before the checks, whose own output
  // might go to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(store.load(), (StoredCredential{"old", "a@x"}));
  // Counts what is left in the folder: one file means the failed write left no partial file beside
  // the old one.
  size_t files = 0;
  for (auto& e : fs::directory_iterator(d.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST(CredentialStore, MemoryCopiesShareOneValue) {
  MemoryStore a;
  // The copy shares the value with a, so storing through one and clearing through the other both
  // show on each side. A store made on its own, like other below, starts empty.
  MemoryStore b = a;
  EXPECT_FALSE(b.load());
  ASSERT_TRUE(a.store({"t", "e"}).has_value());
  EXPECT_EQ(b.load(), (StoredCredential{"t", "e"}));
  ASSERT_TRUE(b.clear().has_value());
  EXPECT_FALSE(a.load());
  MemoryStore other;
  EXPECT_FALSE(other.load());
  // A holder that threw leaves the value poisoned.
  ASSERT_TRUE(a.store({"t", "e"}).has_value());
  // The throw destroys the guard during unwinding, and that marks the shared cell as poisoned.
  try {
    auto g = a.cell().lock_or_recover();
    throw 1;
  } catch (int) {
  }
  // The poison shows through the copy too: load gives none, while store and clear report the
  // error.
  EXPECT_FALSE(b.load());
  EXPECT_EQ(b.store({"x", "y"}).error(), "poisoned");
  EXPECT_EQ(b.clear().error(), "poisoned");
}

}  // namespace
