// Log lines, the status object and its file, and the driver's text forms.
#include "client/cross_test/status_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "client/cross_test/debug_text.h"

namespace fs = std::filesystem;
namespace ct = client::cross_test;
using ct::CrossTestPhase;

namespace {

// A file that cannot be opened reads as an empty string, just like an empty one, so comparing with
// non-empty text also proves that the file exists.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TempDir {
  TempDir() {
    // mkdtemp replaces the six X characters in place, so the template has to be a writable string
    // rather than a temporary or a literal.
    std::string t = (fs::temp_directory_path() / "cross_status_XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

}  // namespace

TEST(CrossStatus, LogLinesAndPhaseNames) {
  // The time is right-aligned in six columns: 1234 gets two leading spaces and 0 gets five. A
  // seven-digit time is printed in full and simply makes the line longer.
  EXPECT_EQ(ct::log_line(1234, CrossTestPhase::InitRoom, "entered"), "  1234ms InitRoom: entered");
  EXPECT_EQ(ct::log_line(0, CrossTestPhase::SigningIn, "x"), "     0ms SigningIn: x");
  EXPECT_EQ(ct::log_line(1234567, CrossTestPhase::Failed, "x"), "1234567ms Failed: x");
  EXPECT_EQ(ct::phase_name(CrossTestPhase::WaitingForIosPresenterRequest), "WaitingForIosPresenterRequest");
  EXPECT_EQ(ct::phase_name(CrossTestPhase::Completed), "Completed");
}

TEST(CrossStatus, ObjectKeysSortedAndNulls) {
  // Only code is initialised here; failure stays empty and must come out as null.
  std::optional<std::string> failure, code = "TESTCOLLABAB12CD";
  std::vector<std::string> log = {"     0ms SigningIn: entered"};
  ct::CrossTestMetrics m;
  m.received_ios_strokes = 2;
  // Strings, log and metrics are handed over by address, so these locals have to live until the
  // call returns.
  const std::string j = ct::status_json({.status = "waiting_peer",
                                         .phase = CrossTestPhase::WaitingForIosPeer,
                                         .elapsed_ms = 17,
                                         .failure = &failure,
                                         .log = &log,
                                         .metrics = &m,
                                         .room_code = &code});
  // The whole text is compared, so key order at both levels, the two-space indent and the absence
  // of a final newline are all part of the format.
  EXPECT_EQ(j, R"({
  "elapsed_ms": 17,
  "failure": null,
  "log": [
    "     0ms SigningIn: entered"
  ],
  "metrics": {
    "framing_centre_matched": false,
    "handoff_granted": false,
    "painted_ios_stroke": null,
    "peer_connected": false,
    "received_ios_comments": 0,
    "received_ios_stamps": 0,
    "received_ios_strokes": 2
  },
  "phase": "WaitingForIosPeer",
  "room_code": "TESTCOLLABAB12CD",
  "status": "waiting_peer"
})");
}

TEST(CrossStatus, TempPath) {
  // The temporary stays in the target's folder and replaces the extension instead of adding to it:
  // s.txt gives s.json.tmp. Names that differ only in extension therefore share one temporary.
  EXPECT_EQ(ct::status_temp_path("/tmp/a/status.json"), "/tmp/a/status.json.tmp");
  EXPECT_EQ(ct::status_temp_path("/tmp/a/status"), "/tmp/a/status.json.tmp");
  EXPECT_EQ(ct::status_temp_path("/tmp/a/s.txt"), "/tmp/a/s.json.tmp");
}

TEST(CrossStatus, FileWrittenThroughAPrivateTemporary) {
  TempDir d;
  const fs::path file = d.path / "status.json";
  ASSERT_TRUE(ct::write_status_file(file, "one"));
  EXPECT_EQ(read(file), "one");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(d.path / "status.json.tmp"));

  // A stale temporary, and one planted as a link to another file: removed, never written through.
  std::ofstream(d.path / "status.json.tmp") << "stale";
  ASSERT_TRUE(ct::write_status_file(file, "two"));
  EXPECT_EQ(read(file), "two");
  const fs::path victim = d.path / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, d.path / "status.json.tmp");
  ASSERT_TRUE(ct::write_status_file(file, "three"));
  EXPECT_EQ(read(file), "three");
  // The link's target keeps its content, so the new text did not travel through the link. The next
  // check shows that the link was not moved into place as the status file either.
  EXPECT_EQ(read(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(file));

  // A folder that does not exist: a failure, reported and nothing else.
  EXPECT_FALSE(ct::write_status_file(d.path / "missing" / "status.json", "x"));
}

TEST(CrossStatus, TextForms) {
  using ct::debug_text;
  // The quotes and the line break inside the value come out as backslash escapes, which keeps the
  // text on one line.
  EXPECT_EQ(debug_text(std::optional<std::string>("say \"hi\"\n")), "Some(\"say \\\"hi\\\"\\n\")");
  EXPECT_EQ(debug_text(std::optional<std::string>()), "None");
  EXPECT_EQ(debug_text(std::vector<std::string>{"a", "b"}), "[\"a\", \"b\"]");
  EXPECT_EQ(debug_text(std::vector<std::string>{}), "[]");
  EXPECT_EQ(debug_text(std::pair<std::string, std::string>{"id", "name"}), "(\"id\", \"name\")");
  EXPECT_EQ(debug_text(std::vector<std::pair<std::string, std::string>>{{"iOSClient", "iOSClient"}}),
            "[(\"iOSClient\", \"iOSClient\")]");
  EXPECT_EQ(debug_text(std::optional<std::pair<float, float>>(std::pair{0.35f, 0.6f})), "Some((0.35, 0.6))");
  // A whole float keeps its ".0", which tells it apart from an integer such as the 3 below.
  EXPECT_EQ(debug_text(1.0f), "1.0");
  EXPECT_EQ(debug_text(uint64_t{3}), "3");
  EXPECT_EQ(ct::seconds_text(std::chrono::seconds(45)), "45s");
  // Field values go in as ready-made text: None is not quoted again, so callers format each value
  // first.
  EXPECT_EQ(ct::record_text("R", {{"a", "1"}, {"b", "None"}}), "R { a: 1, b: None }");
}
