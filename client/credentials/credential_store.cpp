/*
 * Saves, loads and removes one session record in a file or in memory, and picks the store from
 * environment variables. The file store converts through credential_json and parse_credential. A
 * trimmed profile name becomes part of the file name or keyring account, which keeps the sessions
 * of different profiles apart. Loading reports every handled problem as no session, while storing
 * and clearing return the error text.
 */
#include "client/credentials/credential_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "shared/codec/json_tape.h"
#include "shared/sys/atomic_write.h"
#include "shared/sys/env.h"

namespace client::credentials {

namespace {

// Text made up of whitespace alone comes back empty, which the callers treat like an unset value.
std::string trim(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t b = 0, e = s.size();
  while (b < e && sp(s[b])) ++b;
  while (e > b && sp(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string env_or_empty(const char* name) { return shared::sys::env_var(name).value_or(""); }

}  // namespace

std::optional<StoredCredential> parse_credential(std::string_view text) {
  auto tape = shared::codec::parse_json(text);
  // Token 0 is the document's root, so valid JSON such as 42 or a list is turned away before any
  // field is read.
  if (!tape || tape->tokens.empty() || tape->tokens[0].kind != shared::codec::JsonKind::Object) return std::nullopt;
  auto c = shared::codec::from_json_value<StoredCredential>(*tape, 0);
  if (!c) return std::nullopt;
  return *c;
}

std::string credential_json(const StoredCredential& c) { return shared::codec::json_encode(c); }

// ---------------------------------------------------------------------------------------------
// File

std::filesystem::path default_credential_dir() {
  auto home = shared::sys::env_var("HOME");
  // HOME is checked first: without it the result is the current directory, even when
  // XDG_CONFIG_HOME is set.
  if (!home) return ".";
  if (auto xdg = shared::sys::env_var("XDG_CONFIG_HOME")) return std::filesystem::path(*xdg) / "zorvyvemu";
  return std::filesystem::path(*home + "/.config") / "zorvyvemu";
}

FileStore FileStore::in_dir(const std::filesystem::path& folder, std::string_view profile) {
  std::string p = trim(profile);
  // " work " gives session_work.json; a blank profile gives session.json.
  return FileStore(folder / (p.empty() ? std::string("session.json") : "session_" + p + ".json"));
}

FileStore FileStore::make() {
  auto dir = shared::sys::env_var("VEMU_CREDENTIAL_DIR");
  std::filesystem::path folder = dir && !dir->empty() ? std::filesystem::path(*dir) : default_credential_dir();
  return in_dir(folder, env_or_empty("VEMU_PROFILE"));
}

std::optional<StoredCredential> FileStore::load() const {
  std::ifstream in(path_, std::ios::binary);
  // A file that is missing and one that can't be opened look the same to the caller: no session.
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return parse_credential(ss.str());
}

CredentialResult FileStore::store(const StoredCredential& c) {
  std::error_code ec;
  // A bare file name has no parent, so there is nothing to create. Directories that already exist
  // are not an error.
  if (path_.has_parent_path()) {
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) return shared::fail(ec.message());
  }
  // Written whole to an owner-only temporary file and renamed over the old one: a crash never
  // leaves half a session, and the result is 0600 whatever the old file's mode was.
  shared::sys::AtomicWriteOptions opts;
  opts.mode = 0600;
  opts.force_mode = true;
  auto r = shared::sys::atomic_write(path_.string(), credential_json(c), opts);
  if (!r) return shared::fail(r.error());
  return shared::Ok{};
}

CredentialResult FileStore::clear() {
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  // A file that is already gone counts as cleared, so clearing twice succeeds.
  if (ec && ec != std::errc::no_such_file_or_directory) return shared::fail(ec.message());
  return shared::Ok{};
}

// ---------------------------------------------------------------------------------------------
// Memory

std::optional<StoredCredential> MemoryStore::load() const {
  // A poisoned lock means a holder failed midway, so the value isn't used: load gives none, while
  // store and clear return an error.
  auto r = cell_->lock();
  if (r.poisoned) return std::nullopt;
  // The copy is made while the guard still holds the lock.
  return *r.guard;
}

CredentialResult MemoryStore::store(const StoredCredential& c) {
  auto r = cell_->lock();
  if (r.poisoned) return shared::fail("poisoned");
  *r.guard = c;
  return shared::Ok{};
}

CredentialResult MemoryStore::clear() {
  auto r = cell_->lock();
  if (r.poisoned) return shared::fail("poisoned");
  r.guard->reset();
  return shared::Ok{};
}

// ---------------------------------------------------------------------------------------------
// Choice

std::string keyring_account_for_profile(std::string_view profile) {
  // Follows the file store's naming without the extension: "session" for a blank profile,
  // "session_work" for "work".
  std::string p = trim(profile);
  return p.empty() ? std::string("session") : "session_" + p;
}

KeyringStore KeyringStore::with_profile(std::string_view profile) {
  return KeyringStore("com.zorvyvemu.client", keyring_account_for_profile(profile));
}

KeyringStore KeyringStore::make() { return with_profile(env_or_empty("VEMU_PROFILE")); }

std::unique_ptr<CredentialStore> default_store() {
  // The match is case-sensitive, and an unknown value raises no error: "Memory" ends up with the
  // file store.
  std::string choice = trim(env_or_empty("VEMU_CREDENTIAL_STORE"));
  if (choice == "memory") return std::make_unique<MemoryStore>();
  if (choice == "keychain" || choice == "keyring") return std::make_unique<KeyringStore>(KeyringStore::make());
  return std::make_unique<FileStore>(FileStore::make());
}

}  // namespace client::credentials
