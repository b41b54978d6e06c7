/*
 * Exercises finding, loading and locking the PDFium library through its binding, then opening
 * documents with it. Failed lookups use paths under folders meant not to exist, while successful
 * ones use the first default candidate, so the build must have put a library there. A bound
 * library holds an exclusive lock until its result is dropped, which is why the tests scope or
 * overwrite their results before binding again. Threads are used where a bind might block.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/pdfium/pdfium.h"
#include "tests/pdf/fixtures.h"

namespace pf = platform::pdfium;

namespace {
// The copy the build put into the build folder.
std::string real_library() { return pf::default_sources().candidates.at(0); }
}  // namespace

TEST(PdfiumCandidates, FixedFoldersOnlyInOrder) {
  // The first argument is a folder and the second an executable path, of which only the parent
  // folder is kept.
  auto list = pf::candidate_list(std::string("/opt/build"), std::string("/usr/lib/cantelior/cantelior"));
  EXPECT_EQ(list, (std::vector<std::string>{"/opt/build/libpdfium.so", "/usr/lib/cantelior/libpdfium.so"}));
  // A parent that already ends with "/" gets no second one.
  EXPECT_EQ(pf::candidate_list(std::nullopt, std::string("/cantelior")), (std::vector<std::string>{"/libpdfium.so"}));
  // No executable path, or one without a folder: that entry is left out.
  EXPECT_EQ(pf::candidate_list(std::string("/b/"), std::nullopt), (std::vector<std::string>{"/b/libpdfium.so"}));
  EXPECT_EQ(pf::candidate_list(std::nullopt, std::string("cantelior")), (std::vector<std::string>{}));
  // Bytes that are not UTF-8 are replaced.
  EXPECT_EQ(pf::candidate_list(std::nullopt, std::string("/x\xFFy/app")),
            (std::vector<std::string>{"/x\xEF\xBF\xBDy/libpdfium.so"}));
  // Never the working directory.
  for (const auto& c : pf::default_sources().candidates) {
    // An absolute path does not change meaning with the directory the tests are started from.
    EXPECT_EQ(c.front(), '/') << c;
    EXPECT_EQ(c.find("target/"), std::string::npos) << c;
  }
  EXPECT_EQ(pf::default_sources().system_name, "libpdfium.so");
}

TEST(PdfiumBind, ListFirstTakesTheFirstCandidateThatLoads) {
  const std::string real = real_library();
  auto lib = pf::bind_list_first({{"/nonexistent/libpdfium.so", real}, "/nonexistent/sys/libpdfium.so"});
  ASSERT_TRUE(lib) << lib.error().description;
  // The path shows which entry won: the missing first candidate was skipped without ending the
  // search.
  EXPECT_EQ((*lib)->path(), real);
}

TEST(PdfiumBind, ListFirstFallsBackToTheSystemLoaderAndReportsItsError) {
  const std::string real = real_library();
  {
    // The inner scope drops this library before the next bind is tried.
    auto lib = pf::bind_list_first({{"/nonexistent/a/libpdfium.so", "/nonexistent/b/libpdfium.so"}, real});
    ASSERT_TRUE(lib) << lib.error().description;
    EXPECT_EQ((*lib)->path(), real);
  }
  auto none = pf::bind_list_first({{"/nonexistent/a/libpdfium.so"}, "/nonexistent/sys/libpdfium.so"});
  ASSERT_FALSE(none);
  // When everything fails, the error must name the system library, the last thing tried in this
  // order.
  EXPECT_NE(none.error().description.find("/nonexistent/sys/libpdfium.so"), std::string::npos)
      << none.error().description;
}

TEST(PdfiumBind, SystemFirstPrefersTheSystemAndReportsTheLastCandidate) {
  const std::string real = real_library();
  {
    auto lib = pf::bind_system_first({{"/nonexistent/a/libpdfium.so"}, real});
    ASSERT_TRUE(lib);
    EXPECT_EQ((*lib)->path(), real);
  }
  auto none = pf::bind_system_first({{"/nonexistent/a/libpdfium.so", "/nonexistent/b/libpdfium.so"}, "/no/sys.so"});
  ASSERT_FALSE(none);
  // Here the candidates come after the system library, so the error must name b, neither a nor the
  // system path.
  EXPECT_NE(none.error().description.find("/nonexistent/b/libpdfium.so"), std::string::npos)
      << none.error().description;
  // With no candidates at all the system error is used.
  auto bare = pf::bind_system_first({{}, "/no/sys.so"});
  ASSERT_FALSE(bare);
  EXPECT_NE(bare.error().description.find("/no/sys.so"), std::string::npos);
}

TEST(PdfiumBind, ALibraryWithoutTheFunctionsIsRefused) {
  // libz is a real shared library, but not PDFium.
  auto lib = pf::bind_list_first({{"libz.so.1"}, "/nonexistent.so"});
  // Only failure is checked, since the error that comes back in this order belongs to the system
  // entry.
  ASSERT_FALSE(lib);
  // With an empty candidate list the system error survives, so the missing-function message can be
  // checked.
  auto direct = pf::bind_system_first({{}, "libz.so.1"});
  ASSERT_FALSE(direct);
  EXPECT_NE(direct.error().description.find("lacks the function FPDF_InitLibrary"), std::string::npos)
      << direct.error().description;
}

TEST(PdfiumBind, OneBoundLibraryAtATimeAndRebindAfterShutdown) {
  auto first = pf::bind_pdfium();
  ASSERT_TRUE(first);
  std::atomic<bool> second_bound{false};
  // The second bind needs its own thread, as it would block this one while first is still held
  // here.
  std::thread t([&] {
    auto second = pf::bind_pdfium();
    second_bound = second.has_value();
  });
  // A thread that starts late can only make the next check pass, so a slow machine causes no false
  // failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // EXPECT rather than ASSERT: an early return would destroy a joinable thread, which terminates
  // the program.
  EXPECT_FALSE(second_bound.load()) << "a second bind must wait for the first to be dropped";
  // Overwriting the result with an error destroys the bound library and releases the lock. It must
  // come before join, or both threads would wait for ever.
  first = shared::fail("dropped");
  t.join();
  EXPECT_TRUE(second_bound.load());
  // Many binds in a row keep working (init, shutdown, init again).
  auto pdf = fixtures::pages_pdf(2);
  for (int i = 0; i < 20; ++i) {
    auto lib = pf::bind_pdfium();
    ASSERT_TRUE(lib);
    // Declared after lib, so each round closes the document before its library goes.
    auto doc = (*lib)->open(pdf);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->page_count(), 2);
  }
}

// Loading comes before the lock: a bind that cannot succeed fails at once while another job
// holds the library, and never runs the lock hook.
TEST(PdfiumBind, AFailingBindDoesNotWaitForTheLock) {
  // Held by this thread until both failing binds have had their chance to finish.
  auto held = pf::bind_pdfium();
  ASSERT_TRUE(held);
  std::atomic<bool> done{false}, hooked{false}, failed{false};
  std::thread t([&] {
    // Both search orders are tried, and the hook would record it if the first one reached the
    // lock.
    auto none = pf::bind_list_first({{"/nonexistent/a/libpdfium.so"}, "/nonexistent/sys/libpdfium.so"},
                                    {.on_lock_held = [&] { hooked = true; }});
    auto none2 = pf::bind_system_first({{"/nonexistent/b/libpdfium.so"}, "/nonexistent/sys/libpdfium.so"});
    failed = !none && !none2;
    // Set last, so done means that both binds have returned.
    done = true;
  });
  // Waits at most about 30 seconds (3000 × 10 ms) and stops as soon as done is set, so a blocked
  // bind becomes a failed check instead of a hang.
  for (int i = 0; i < 3000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(done.load()) << "the failing bind waited for the lock";
  // Released before join, so that even a thread stuck on the lock can finish and the test can end.
  held = shared::fail("dropped");
  t.join();
  EXPECT_TRUE(failed.load());
  EXPECT_FALSE(hooked.load());
}

TEST(PdfiumBind, LockHookRunsOnceTheLockIsHeld) {
  int calls = 0;
  auto lib = pf::bind_pdfium({.on_lock_held = [&] { ++calls; }});
  ASSERT_TRUE(lib);
  // Exactly one call is expected, and it must have happened by the time the bind returns.
  EXPECT_EQ(calls, 1);
}

// Empty input and 100 bytes of junk count as format errors, while an encrypted file opened without
// a password counts as a password error.
TEST(PdfiumOpen, FailuresAreClassified) {
  auto lib = pf::bind_pdfium();
  ASSERT_TRUE(lib);
  auto pdf = fixtures::pages_pdf(3);
  struct Case {
    std::vector<uint8_t> bytes;
    pf::OpenError::Kind kind;
  } cases[] = {
      {{}, pf::OpenError::Kind::Format},
      {std::vector<uint8_t>(100, 'x'), pf::OpenError::Kind::Format},
      {fixtures::qpdf_encrypt(pdf, "secret"), pf::OpenError::Kind::Password},
  };
  // One library serves every case, so a failed open must leave it usable for the valid file opened
  // further down.
  for (const auto& c : cases) {
    auto doc = (*lib)->open(c.bytes);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind, c.kind);
  }
  EXPECT_NE(pf::OpenError{pf::OpenError::Kind::Password}.description().find("password error"), std::string::npos);
  EXPECT_NE(pf::OpenError{pf::OpenError::Kind::Format}.description().find("format error"), std::string::npos);
  // A copy saved by PDFium reopens with the same pages.
  auto doc = (*lib)->open(pdf);
  ASSERT_TRUE(doc);
  auto copy = (*lib)->save_copy(*doc);
  ASSERT_TRUE(copy);
  auto again = (*lib)->open(*copy);
  ASSERT_TRUE(again);
  // The count matches the three pages of the source, so the saved bytes form a complete document.
  EXPECT_EQ(again->page_count(), 3);
}
