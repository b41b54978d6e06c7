#pragma once
// Where the signed-in session survives a restart: a JSON file, the desktop secret store, or
// memory that lasts as long as the process.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "shared/codec/codec.h"
#include "shared/lock.h"
#include "shared/result.h"

namespace client::credentials {

struct StoredCredential {
  std::string token;
  std::string email;

  static constexpr std::string_view type_name = "StoredCredential";
  static constexpr auto fields =
      std::tuple{shared::codec::field("token", &StoredCredential::token), shared::codec::field("email", &StoredCredential::email)};
  bool operator==(const StoredCredential&) const = default;
};

// Reads a stored session: both keys required, other keys ignored, a repeated key invalid.
std::optional<StoredCredential> parse_credential(std::string_view text);
// {"token":...,"email":...}, compact.
std::string credential_json(const StoredCredential& c);

using CredentialError = std::string;
using CredentialResult = shared::Status<CredentialError>;

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Never fails: every problem gives none.
  virtual std::optional<StoredCredential> load() const = 0;
  virtual CredentialResult store(const StoredCredential& c) = 0;
  // Removing what is not there is success.
  virtual CredentialResult clear() = 0;
  virtual bool supports_biometrics() const { return false; }
  virtual std::string backend_name() const = 0;
};

class FileStore final : public CredentialStore {
 public:
  // VEMU_CREDENTIAL_DIR when set and not empty, else default_credential_dir; profile VEMU_PROFILE.
  static FileStore make();
  static FileStore in_dir(const std::filesystem::path& folder, std::string_view profile);

  std::optional<StoredCredential> load() const override;
  CredentialResult store(const StoredCredential& c) override;
  CredentialResult clear() override;
  std::string backend_name() const override { return "file"; }
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit FileStore(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

class KeyringStore final : public CredentialStore {
 public:
  static KeyringStore make();
  static KeyringStore with_profile(std::string_view profile);

  std::optional<StoredCredential> load() const override;
  CredentialResult store(const StoredCredential& c) override;
  CredentialResult clear() override;
  std::string backend_name() const override { return "secret-service"; }
  const std::string& service() const { return service_; }
  const std::string& account() const { return account_; }

 private:
  KeyringStore(std::string service, std::string account) : service_(std::move(service)), account_(std::move(account)) {}
  std::string service_;
  std::string account_;
};

// Copies share one held value.
class MemoryStore final : public CredentialStore {
 public:
  MemoryStore() : cell_(std::make_shared<Cell>()) {}

  std::optional<StoredCredential> load() const override;
  CredentialResult store(const StoredCredential& c) override;
  CredentialResult clear() override;
  std::string backend_name() const override { return "memory"; }

 private:
  using Cell = shared::Mutex<std::optional<StoredCredential>>;
  std::shared_ptr<Cell> cell_;

 public:
  // Tests: the held value's mutex, to poison it.
  Cell& cell() const { return *cell_; }
};

// VEMU_CREDENTIAL_STORE, trimmed: "memory", "keychain"/"keyring", else the file store.
std::unique_ptr<CredentialStore> default_store();
std::filesystem::path default_credential_dir();
std::string keyring_account_for_profile(std::string_view profile);

}  // namespace client::credentials
