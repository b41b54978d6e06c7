/*
 * Gives each test session its own folder and removes it when the last holder lets go. create()
 * builds the path from the run id, the thread's label and a fresh UUID, then makes the levels from
 * the outside in. The destructor decides between removal and keeping the folder for inspection.
 */
#include "shared/sys/test_session.h"

#include <fmt/format.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <system_error>

#include "shared/codec/codec.h"
#include "shared/crash_report/thread_name.h"
#include "shared/panic.h"
#include "shared/pdf/trim.h"
#include "shared/sys/env.h"
#include "shared/sys/private_dir.h"
#include "shared/sys/uuid.h"

namespace shared::sys {

namespace {

// Length of the UTF-8 sequence starting at s[i]; a malformed byte counts as one.
size_t code_point_length(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text counts as one byte, so callers never step past the
  // end.
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

std::string TestSession::run_id() {
  auto v = env_var("VEMU_TEST_RUN_ID");
  // Invalid UTF-8 is treated like an unset variable.
  if (v && shared::codec::valid_utf8(*v) && !shared::pdf::trim_unicode(*v).empty()) return *v;
  return fmt::format("adhoc-{}", ::getpid());
}

std::string TestSession::thread_label(std::string_view name) {
  if (name.empty()) return "unnamed";
  std::string out;
  size_t count = 0;
  // `count` goes up per code point while `i` moves by its bytes, so "aé" gives "a_", not "a__".
  for (size_t i = 0; i < name.size() && count < 80; ++count) {
    const size_t n = code_point_length(name, i);
    const char c = name[i];
    const bool keep = n == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '-' || c == '_');
    out.push_back(keep ? c : '_');
    i += n;
  }
  return out;
}

std::shared_ptr<TestSession> TestSession::create() {
  std::error_code ec;
  const auto tmp = std::filesystem::temp_directory_path(ec);
  if (ec) panic(fmt::format("cannot create test session dir in {}: {}", tmp.string(), ec.message()));
  const auto root = tmp / "zorvy_vemu_tests";
  const auto run = root / run_id();
  const auto leaf = run / (thread_label(own_thread_name().value_or("")) + "-" + new_uuid_v4());
  // Each call makes a single level, so the root must exist before the run folder and that before
  // the leaf; the first failure skips the rest.
  Status<std::string> made = ensure_private_parent(root);
  if (made) made = ensure_private_parent(run);
  if (made) made = make_private_leaf(leaf);
  if (!made) panic(fmt::format("cannot create test session dir {}: {}", leaf.string(), made.error()));
  // The constructor is private, which rules out std::make_shared.
  return std::shared_ptr<TestSession>(new TestSession(leaf));
}

TestSession::~TestSession() {
  if (std::uncaught_exceptions() > 0 || panicking()) {
    std::cerr << "[test-session] kept for inspection: " << path_.string() << std::endl;
    return;
  }
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);  // removes links, never what they point to
}

}  // namespace shared::sys
