// Crash report text: layout, panic message and sanitising.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "shared/crash_report/crash_report.h"
#include "shared/panic.h"
#include "shared/sys/env.h"

namespace cr = shared::crash_report;

namespace {

// One table row: the raw text and the exact text expected after sanitising.
struct Case {
  const char* in;
  const char* out;
};

// No home and no token, so the tables test the fixed patterns alone and do not depend on the
// machine's HOME or on a registered token.
const cr::Redactions kNone{};

// Rows come in near pairs: one that must change and a neighbour that must not. "/home/someone" is
// rewritten and gains a slash, while "/home/someone:12" stays, since a colon cannot be part of the
// folder name. White space inside the name also blocks the match, as in "/Users/some one/x".
TEST(CrashReportText, SanitizeLineTable) {
  const Case cases[] = {
      // Workspace cut: the home folder goes with the cut, before any pattern runs.
      {"at /home/someone/src/zorvy_vemu/client/src/app:10:5", "at zorvy_vemu/client/src/app:10:5"},
      {"(/srv/build/zorvy_vemu/shared/src/crash:7:9)", "(zorvy_vemu/shared/src/crash:7:9)"},
      {"\"/srv/b/zorvy_vemu/x.cpp\"", "\"zorvy_vemu/x.cpp\""},
      {"'/srv/b/zorvy_vemu/x.cpp'", "'zorvy_vemu/x.cpp'"},
      {"/srv/b/zorvy_vemu/x.cpp:1:2", "zorvy_vemu/x.cpp:1:2"},
      {"zorvy_vemu/client/src/main", "zorvy_vemu/client/src/main"},
      {"in zorvy_vemu/client/src/main", "in zorvy_vemu/client/src/main"},
      // Only the first marker counts; later ones stay.
      {"a /x/zorvy_vemu/b /y/zorvy_vemu/c", "a zorvy_vemu/b /y/zorvy_vemu/c"},
      // Unicode white space bounds the cut: NEL (U+0085), no-break space, vertical tab.
      {"at\xC2\x85/srv/zorvy_vemu/a", "at\xC2\x85zorvy_vemu/a"},
      {"at\xC2\xA0/srv/zorvy_vemu/a", "at\xC2\xA0zorvy_vemu/a"},
      {"at\v/srv/zorvy_vemu/a", "at\vzorvy_vemu/a"},
      {"C:\\b\\zorvy_vemu/a", "zorvy_vemu/a"},
      // Home folders.
      {"/home/someone/notes.txt", "/home/<user>/notes.txt"},
      {"/home/someone", "/home/<user>/"},
      {"/home/someone:12", "/home/someone:12"},
      {"/home/a/x /home/b", "/home/<user>/x /home/<user>/"},
      {"/home/some\xC2\xA0one/x", "/home/some\xC2\xA0one/x"},
      {"/home/some\xE2\x80\x83one/x", "/home/some\xE2\x80\x83one/x"},
      {"/Users/some one/x", "/Users/some one/x"},
      {"/Users/jo/x", "/Users/<user>/x"},
      {"c:\\users\\someone\\notes.txt", "C:\\Users\\<user>\\notes.txt"},
      {"D:\\USERS\\someone\\notes.txt", "C:\\Users\\<user>\\notes.txt"},
      {"D:\\USERS\\someone", "C:\\Users\\<user>\\"},
      {"D:\\USERS\\some:one\\x", "D:\\USERS\\some:one\\x"},
      // Case folding as a Unicode engine does it: long s, Kelvin sign as the drive letter.
      {"c:\\u\xC5\xBF" "ers\\bob\\x", "C:\\Users\\<user>\\x"},
      {"\xE2\x84\xAA:\\Users\\bob\\x", "C:\\Users\\<user>\\x"},
      // Build tools' own folders.
      {"/usr/include/c++/12/bits/std_function.h:290", "<gcc>/bits/std_function.h:290"},
      {"/usr/include/c++/x/y", "/usr/include/c++/x/y"},
      {"at /opt/src/.deps/imgui/imgui.cpp:5", "at <deps>/imgui.cpp:5"},
      {"/.deps/imgui/x", "/.deps/imgui/x"},
      // Removable media carry the user's name.
      {"/media/alice/USB/score.pdf", "/media/<user>/USB/score.pdf"},
      {"open /run/media/alice/USB/score.pdf", "open /run/media/<user>/USB/score.pdf"},
      {"/srv/media/keep/x", "/srv/media/keep/x"},
      // Bearer credentials.
      {"Authorization: Bearer abc.def-123 sent", "Authorization: <token> sent"},
      {"bearer\tXYZ", "<token>"},
      {"unbearer xyz", "unbearer xyz"},
      {"", ""},
  };
  // The input is printed on failure, since the loop gives every row the same source position.
  for (const Case& c : cases) EXPECT_EQ(cr::sanitize_line(c.in, kNone), c.out) << c.in;
}

// The home matches only as a whole folder at the start of a path: "/root" alone becomes "<home>/"
// although it was given with a trailing slash, while "/rooted/x" and "/srv/root/x" stay. In the
// last row the bearer pattern and the token overlap, and the result must still be a single
// <token>.
TEST(CrashReportText, HomeOutsideHomeAndSessionToken) {
  const cr::Redactions r{"/root/", "tok_SECRET_42"};
  const Case cases[] = {
      {"open /root/scores/a.pdf", "open <home>/scores/a.pdf"},
      {"/root", "<home>/"},
      {"/rooted/x", "/rooted/x"},
      {"/srv/root/x", "/srv/root/x"},
      {"token=tok_SECRET_42&x", "token=<token>&x"},
      {"Bearer tok_SECRET_42", "<token>"},
  };
  for (const Case& c : cases) EXPECT_EQ(cr::sanitize_line(c.in, r), c.out) << c.in;
  // A home under /home is the pattern's business; "/" alone redacts nothing.
  EXPECT_EQ(cr::sanitize_line("/home/u1/a", {"/home/u1", ""}), "/home/<user>/a");
  EXPECT_EQ(cr::sanitize_line("/a/b", {"/", ""}), "/a/b");
}

// Calls without a Redactions argument take the home from the environment and the token from
// set_session_token, so both are set up here and undone at the end.
TEST(CrashReportText, DefaultsReadHomeFromEnvironmentAndRegisteredToken) {
  shared::sys::set_env_source([](const std::string& n) -> std::optional<std::string> {
    if (n == "HOME") return "/var/lib/player";
    return std::nullopt;
  });
  // The registered token is state shared by the whole process and outlives this call.
  cr::set_session_token("s3cr3t-token");
  EXPECT_EQ(cr::sanitize_location("/var/lib/player/x.cpp:1:2"), "<home>/x.cpp:1:2");
  EXPECT_EQ(cr::sanitize_backtrace("a s3cr3t-token b\n"), "a <token> b\n");
  // An empty token removes the registration. The check after the reset shows that the same text
  // then passes unchanged, so later tests start without it.
  cr::set_session_token("");
  shared::sys::set_env_source({});
  EXPECT_EQ(cr::sanitize_line("a s3cr3t-token b"), "a s3cr3t-token b");
}

// Line ends are normalised and the line count is kept. "a\r\nb\r\n" gives "a\nb\n", whereas
// "a\r\nb" gains no final newline. A carriage return with no newline after it is ordinary text, so
// "a\r" stays. The last row shows that each line is sanitised separately, as the cut in the second
// leaves the first intact.
TEST(CrashReportText, SanitizeBacktraceLineEnds) {
  const Case cases[] = {
      {"", ""},
      {"\n", "\n"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\r\nb", "a\nb"},
      {"a\nb", "a\nb"},
      {"a\n\nb\n", "a\n\nb\n"},
      {"a\r", "a\r"},
      {"/home/x/a\n  at /srv/zorvy_vemu/b:1:2\n", "/home/<user>/a\n  at zorvy_vemu/b:1:2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(cr::sanitize_backtrace(c.in, kNone), c.out) << c.in;
  // A location line sanitises like a stack-trace line.
  EXPECT_EQ(cr::sanitize_location("/home/u/zorvy_vemu/a.cpp:3:4", kNone),
            cr::sanitize_line("/home/u/zorvy_vemu/a.cpp:3:4", kNone));
}

TEST(CrashReportText, FormatPanicReportBytes) {
  // The layout supplies the "v" before the version, the parentheses around the platform and the
  // blank line before the trace. The trace brings its own final newline; none is added.
  EXPECT_EQ(cr::format_panic_report("boom", "zorvy_vemu/a.cpp:1:2", "main", "0.1.43", "linux", "  0: f\n"),
            "Panic: boom\nLocation: zorvy_vemu/a.cpp:1:2\nThread: main\nClient: v0.1.43 (linux)\n\n  0: f\n");
  // Empty fields keep their labels, so the report has the same lines whatever is known.
  EXPECT_EQ(cr::format_panic_report("", "", "", "", "", ""), "Panic: \nLocation: \nThread: \nClient: v ()\n\n");
  // Inputs pass untouched, braces included.
  EXPECT_EQ(cr::format_panic_report("{}", "{}", "{}", "{}", "{}", "{}"),
            "Panic: {}\nLocation: {}\nThread: {}\nClient: v{} ({})\n\n{}");
}

TEST(CrashReportText, PanicMessage) {
  // Throws and catches for real, because that is how an exception_ptr to an arbitrary type is
  // obtained. A thrower that returns normally would yield a null pointer.
  auto payload = [](auto thrower) {
    try {
      thrower();
    } catch (...) {
      return std::current_exception();
    }
    return std::exception_ptr{};
  };
  // Text is recovered from four kinds of payload: Panic, a standard exception through what(),
  // std::string and a C string. The remaining cases, a null pointer among them, must give the
  // fixed placeholder and not throw.
  EXPECT_EQ(cr::panic_message(payload([] { throw shared::Panic("index 3 out of range"); })), "index 3 out of range");
  EXPECT_EQ(cr::panic_message(payload([] { throw std::out_of_range("vector"); })), "vector");
  EXPECT_EQ(cr::panic_message(payload([] { throw std::string("owned"); })), "owned");
  EXPECT_EQ(cr::panic_message(payload([] { throw "literal"; })), "literal");
  EXPECT_EQ(cr::panic_message(payload([] { throw 42; })), "<non-string panic payload>");
  // A type local to this test, so panic_message cannot have a handler for it.
  struct Thing {
    int a;
  };
  EXPECT_EQ(cr::panic_message(payload([] { throw Thing{1}; })), "<non-string panic payload>");
  EXPECT_EQ(cr::panic_message(nullptr), "<non-string panic payload>");
}

TEST(CrashReportText, InvalidUtf8PassesThrough) {
  // FF and FE never occur in valid UTF-8, and the closing C3 is a lead byte with nothing after it.
  // The folder name must still be matched and replaced, and the stray byte at the end must come
  // through unchanged.
  const std::string in = "/home/\xFF\xFEname/x \xC3";
  EXPECT_EQ(cr::sanitize_line(in, kNone), "/home/<user>/x \xC3");
}

}  // namespace
