// Test sessions: the folder's name, its removal, and the folder kept after a failure.
#include "shared/sys/test_session.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>
#include <thread>

#include "shared/crash_report/thread_name.h"
#include "shared/panic.h"
#include "shared/sys/env.h"

namespace fs = std::filesystem;
using shared::sys::TestSession;

namespace {

// Replaces the environment lookup while it lives; names not in vars read as unset. The installed
// lambda holds this, so an Env must stay where it was built, and the destructor swaps the lambda
// out before vars is destroyed. A second Env would displace the first, so use one at a time.
struct Env {
  explicit Env(std::map<std::string, std::string> v) : vars(std::move(v)) {
    shared::sys::set_env_source([this](const std::string& n) -> std::optional<std::string> {
      auto it = vars.find(n);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    });
  }
  ~Env() { shared::sys::set_env_source({}); }
  std::map<std::string, std::string> vars;
};

fs::path tests_root() { return fs::temp_directory_path() / "zorvy_vemu_tests"; }
// The run id expected when the variable gives nothing usable. The process id must be that of the
// process calling run_id.
std::string adhoc() { return "adhoc-" + std::to_string(::getpid()); }

}  // namespace

TEST(TestSession, RunIds) {
  struct Case {
    std::optional<std::string> value;
    std::string want;
  };
  const std::vector<Case> cases = {
      {std::nullopt, adhoc()},
      {"", adhoc()},
      {" \t\u3000", adhoc()},
      {"\xff\xfe", adhoc()},  // not valid UTF-8
      {" ci-7 ", " ci-7 "},   // untrimmed
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> vars;
    // Leaves the variable out entirely for the first row, which is a different case from setting
    // it to an empty text.
    if (c.value) vars["VEMU_TEST_RUN_ID"] = *c.value;
    Env env(vars);
    EXPECT_EQ(TestSession::run_id(), c.want) << c.value.value_or("(unset)");
  }
}

TEST(TestSession, ThreadLabels) {
  // ASCII letters, digits, "-" and "_" are kept, and the label ends at 80 characters. Replacement
  // comes before the cut: 79 letters and two accented ones give 79 letters and a single "_".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"worker 3/x", "worker_3_x"},
      {"", "unnamed"},
      {"main", "main"},
      {"a-b_C9", "a-b_C9"},
      {"caf\u00e9\u3000x", "caf__x"},  // one "_" per code point, not per byte
      {std::string(100, 'a'), std::string(80, 'a')},
      {std::string(79, 'a') + "\u00e9\u00e9", std::string(79, 'a') + "_"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(TestSession::thread_label(name), want) << name;
}

TEST(TestSession, FolderLayoutSideBySideAndRemoval) {
  Env env({{"VEMU_TEST_RUN_ID", "ts-layout-" + std::to_string(::getpid())}});
  fs::path a_path, b_path;
  // A thread of its own keeps the new name away from the main thread. It is joined at once, so the
  // captured locals outlive it.
  std::thread([&] {
    shared::set_thread_name("worker 3/x");
    auto a = TestSession::create();
    auto b = TestSession::create();
    a_path = a->path();
    b_path = b->path();
    EXPECT_EQ(a_path.parent_path(), tests_root() / env.vars["VEMU_TEST_RUN_ID"]);
    EXPECT_EQ(a_path.parent_path(), b_path.parent_path());
    EXPECT_NE(a_path, b_path);
    // The thread label is followed by a random (version 4) UUID, which is what keeps two sessions
    // of one thread apart.
    static const std::regex name("worker_3_x-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(a_path.filename().string(), name)) << a_path;
    struct stat st {};
    ASSERT_EQ(::stat(a_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link inside the session is removed, not what it points to.
    const fs::path outside = a_path.parent_path() / "outside.txt";
    std::ofstream(outside) << "keep";
    fs::create_symlink(outside, a_path / "link");
    // The folder goes when the last shared_ptr is released, so resetting one of two holders must
    // leave it in place.
    auto second_holder = a;
    a.reset();
    EXPECT_TRUE(fs::exists(a_path));  // one holder left
    second_holder.reset();
    EXPECT_FALSE(fs::exists(a_path));
    EXPECT_TRUE(fs::exists(outside));
    // Needed for the cleanup at the end: fs::remove throws on a folder that is not empty.
    fs::remove(outside);
  }).join();
  // b was never reset by hand; leaving the thread's lambda released it.
  EXPECT_FALSE(fs::exists(b_path));
  EXPECT_TRUE(fs::exists(tests_root()));  // the parents stay
  EXPECT_TRUE(fs::exists(b_path.parent_path()));
  fs::remove(b_path.parent_path());
}

// The label comes from our own thread name, not the system's (which a thread inherits from
// the process and which the kernel cuts at 15 bytes).
TEST(TestSession, FolderLabelFromOwnThreadName) {
  Env env({{"VEMU_TEST_RUN_ID", "ts-label-" + std::to_string(::getpid())}});
  const std::string long_name(100, 'a');
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "unnamed"},
      {long_name, std::string(80, 'a')},
      {"worker 3/x", "worker_3_x"},
  };
  fs::path run_dir;
  for (const auto& c : cases) {
    const auto& name = c.first;
    const auto& want = c.second;
    std::thread([&] {
      // Sets a system name that differs from each expected label, so a label taken from the system
      // would fail the check.
      pthread_setname_np(pthread_self(), "sysname");
      if (name) shared::set_thread_name(*name);
      auto s = TestSession::create();
      run_dir = s->path().parent_path();
      const std::string leaf = s->path().filename().string();
      // The suffix is 37 characters long, a dash and the 36 of the UUID. Counting from the end
      // works even when the label itself contains dashes.
      EXPECT_EQ(leaf.substr(0, leaf.size() - 37), want) << leaf;
      EXPECT_EQ(leaf[leaf.size() - 37], '-') << leaf;
    }).join();
  }
  auto main_session = TestSession::create();
  EXPECT_EQ(main_session->path().filename().string().substr(0, 5), "main-");
  // The session must be gone first, or the run folder would still hold its directory and could not
  // be removed.
  main_session.reset();
  fs::remove(run_dir);
}

TEST(TestSession, KeptWhileUnwinding) {
  Env env({{"VEMU_TEST_RUN_ID", "ts-kept-" + std::to_string(::getpid())}});
  fs::path kept;
  testing::internal::CaptureStderr();
  try {
    auto s = TestSession::create();
    kept = s->path();
    struct Drop {
      std::shared_ptr<TestSession> s;
    } holder{std::move(s)};
    // holder is now the only owner, so the session is destroyed while this exception is in flight.
    // That keeps the folder and prints its path, in contrast to a normal release.
    throw std::runtime_error("failing run");
  } catch (const std::runtime_error&) {
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_NE(err.find("[test-session] kept for inspection: " + kept.string() + "\n"), std::string::npos) << err;
  fs::remove_all(kept.parent_path());
}

TEST(TestSession, UnsafeParentsFail) {
  const std::string run = "ts-unsafe-" + std::to_string(::getpid());
  Env env({{"VEMU_TEST_RUN_ID", run}});
  const fs::path run_dir = tests_root() / run;
  const fs::path target = fs::temp_directory_path() / (run + "-target");
  fs::create_directories(target);
  // The parent must exist before the link can be made in it, and this test may be the first to
  // run.
  fs::create_directories(tests_root());

  fs::create_directory_symlink(target, run_dir);  // a link in the run folder's place
  EXPECT_THROW(TestSession::create(), shared::Panic);
  // Shows that nothing was created through the link before the failure.
  EXPECT_TRUE(fs::is_empty(target));
  fs::remove(run_dir);

  fs::create_directory(run_dir);
  // Set explicitly because the umask would normally strip write access for others from a new
  // folder.
  fs::permissions(run_dir, fs::perms::all);  // writable by others
  try {
    TestSession::create();
    ADD_FAILURE() << "made a session under a folder others may write to";
  } catch (const shared::Panic& p) {
    // Only the part up to the run folder is compared, since the name after the slash is random.
    EXPECT_NE(std::string(p.what()).find("cannot create test session dir " + run_dir.string() + "/"),
              std::string::npos)
        << p.what();
  }
  // Works only on an empty folder, so it also fails if the refused session left something behind.
  fs::remove(run_dir);
  fs::remove(target);
}
