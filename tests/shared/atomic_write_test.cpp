// The atomic file write: permissions as open() would give them, and no temporary left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "shared/sys/atomic_write.h"

namespace {

namespace fs = std::filesystem;
using shared::sys::atomic_write;
using shared::sys::AtomicWriteOptions;

// A folder of its own for each test, under a random name so that runs side by side do not share
// files. The destructor removes it with whatever the test left in it.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("atomic-write-test-" + std::to_string(std::random_device{}()));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

// The umask belongs to the whole process, so the old one is put back when the scope ends, also
// when an ASSERT returns early.
struct Umask {
  mode_t old;
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
};

// The mask drops the file type bits and keeps the permission, set-id and sticky bits. If stat
// fails, the zeroed struct makes the result 0.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// A file that cannot be opened reads as an empty string.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Both ways of making the temporary must give the same modes, so the whole sequence runs once for
// each.
TEST(AtomicWrite, NewFilesTakeTheUmaskExistingOnesKeepTheirMode) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    TempDir dir;
    AtomicWriteOptions opts;
    opts.named_temporary_only = named;
    {
      Umask u(077);
      ASSERT_TRUE(atomic_write((dir.path / "private.vemu").string(), std::string("a"), opts));
      EXPECT_EQ(mode_of(dir.path / "private.vemu"), 0600u);
      // An existing file keeps its bits, whatever the umask.
      fs::permissions(dir.path / "private.vemu", fs::perms(0640));
      // The umask is still 077, so a mode worked out afresh would be 0600; 0640 shows that it was
      // taken from the file being replaced.
      ASSERT_TRUE(atomic_write((dir.path / "private.vemu").string(), std::string("b"), opts));
      EXPECT_EQ(mode_of(dir.path / "private.vemu"), 0640u);
      EXPECT_EQ(read_all(dir.path / "private.vemu"), "b");
    }
    {
      Umask u(022);
      ASSERT_TRUE(atomic_write((dir.path / "shared.vemu").string(), std::string("a"), opts));
      EXPECT_EQ(mode_of(dir.path / "shared.vemu"), 0644u);
      // A narrower mode of the caller's, less the umask.
      auto narrow = opts;
      // 0660 less the umask 022 leaves 0640.
      narrow.mode = 0660;
      ASSERT_TRUE(atomic_write((dir.path / "state.json").string(), std::string("{}"), narrow));
      EXPECT_EQ(mode_of(dir.path / "state.json"), 0640u);
      // Forced: exactly the mode, over an existing file's.
      auto forced = opts;
      // The file already exists with 0644, which an unforced save would keep.
      forced.mode = 0600;
      forced.force_mode = true;
      ASSERT_TRUE(atomic_write((dir.path / "shared.vemu").string(), std::string("s"), forced));
      EXPECT_EQ(mode_of(dir.path / "shared.vemu"), 0600u);
    }
    // Comparing the full set of names makes any temporary left behind fail the test.
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"private.vemu", "shared.vemu", "state.json"}));
  }
}

TEST(AtomicWrite, TemporaryNames) {
  using shared::sys::is_atomic_write_temporary;
  // The suffix must be exactly eight lower-case hex digits after ".tmp-"; the rejected names have
  // seven, nine, upper case, another base name or another separator.
  EXPECT_TRUE(is_atomic_write_temporary("a.vemu", "a.vemu.tmp-0123abcd"));
  for (const char* other : {"a.vemu", "a.vemu.tmp-0123abc", "a.vemu.tmp-0123abcde", "a.vemu.tmp-0123ABCD",
                            "b.vemu.tmp-0123abcd", "xa.vemu.tmp-0123abcd", "a.vemu.tmp_0123abcd"})
    EXPECT_FALSE(is_atomic_write_temporary("a.vemu", other)) << other;
  EXPECT_FALSE(is_atomic_write_temporary("", ".tmp-0123abcd"));
}

// Temporaries of this file that no writer holds are removed by its next save; a live writer's,
// other files' and names not of our making are left alone.
TEST(AtomicWrite, NextSaveRemovesStaleTemporaries) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    TempDir dir;
    // The stream is gone at the end of its statement, so the file is written and closed before its
    // path is returned.
    auto make = [&](const std::string& name) {
      std::ofstream(dir.path / name) << "left over";
      return dir.path / name;
    };
    make("score.vemu");
    make("score.vemu.tmp-deadbeef");
    make("score.vemu.tmp-00000001");
    auto live = make("score.vemu.tmp-0badf00d");
    make("other.vemu.tmp-12345678");
    // Eight characters, but not all hex digits, so the sweep must not take it for a temporary.
    make("score.vemu.tmp-notours1");
    make("score.vemu.bak");
    // flock ties the lock to this open file description, so it also blocks a lock tried through
    // another open in the same process. It must stay open until the save returns, since closing it
    // releases the lock.
    int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);  // a writer still at work

    AtomicWriteOptions opts;
    opts.named_temporary_only = named;
    ASSERT_TRUE(atomic_write((dir.path / "score.vemu").string(), std::string("new"), opts));
    ::close(held);
    EXPECT_EQ(read_all(dir.path / "score.vemu"), "new");
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"score.vemu", "score.vemu.tmp-0badf00d",
                                                         "other.vemu.tmp-12345678", "score.vemu.tmp-notours1",
                                                         "score.vemu.bak"}));
  }
}

// A save loop killed at random moments never tears the file, and after one more save nothing of
// the killed saves is left in the folder.
TEST(AtomicWrite, KilledSavesLeaveNothingAfterTheNextSave) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    TempDir dir;
    const auto path = (dir.path / "score.vemu").string();
    AtomicWriteOptions opts;
    opts.named_temporary_only = named;
    // Two million-odd bytes of one letter each: a short or mixed file equals neither string, and a
    // kill has time to land in the middle of a write.
    const std::string a(2 << 20, 'a'), b(2 << 20, 'b');
    // The file must be whole before the first round, since a child may be killed before it
    // finishes any save.
    ASSERT_TRUE(atomic_write(path, a, opts));
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      // The child never leaves this loop, so it cannot run the destructor of TempDir and delete
      // the folder under the parent.
      if (pid == 0) {
        for (int i = 0;; ++i) (void)atomic_write(path, i % 2 ? a : b, opts);
      }
      ::usleep(std::uniform_int_distribution<useconds_t>(200, 20000)(rng));
      ::kill(pid, SIGKILL);
      // Waiting for the child makes sure it is gone, along with its open files and locks, before
      // the file is read.
      int status = 0;
      ::waitpid(pid, &status, 0);
      const auto got = read_all(path);
      EXPECT_TRUE(got == a || got == b) << "torn file of " << got.size() << " bytes";
    }
    ASSERT_TRUE(atomic_write(path, std::string("final"), opts));
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"score.vemu"}));
    EXPECT_EQ(read_all(path), "final");
  }
}

TEST(AtomicWrite, SymlinkedTargetStaysALink) {
  TempDir dir;
  std::ofstream(dir.path / "real.vemu") << "old";
  // The link's target is relative and resolves against the link's own folder, not the working
  // directory.
  fs::create_symlink("real.vemu", dir.path / "link.vemu");
  ASSERT_TRUE(atomic_write((dir.path / "link.vemu").string(), std::string("new")));
  // A rename straight onto the link's path would have put a regular file in its place and left
  // real.vemu with the old text.
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.vemu"));
  EXPECT_EQ(read_all(dir.path / "real.vemu"), "new");
  // A folder that does not exist: an error, nothing written.
  EXPECT_FALSE(atomic_write((dir.path / "missing" / "x.vemu").string(), std::string("x")));
  // The failed save must not create the missing folder either.
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"real.vemu", "link.vemu"}));
}

}  // namespace
