#pragma once
// Signed releases: a download "X" comes with "X.sig", two lines: the release's version and the
// Base64 Ed25519 signature of "cantelior-update\n" + version + "\n" + SHA-256 of X in hex + "\n".
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace client::updater {

// The public key the build was given (CANTELIOR_UPDATE_PUBLIC_KEY, Base64 of the 32 raw bytes);
// empty when none.
std::string built_in_update_key();

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

struct SignedRelease {
  std::string version;
  std::vector<uint8_t> signature;  // 64 bytes
};
std::optional<SignedRelease> parse_sig_file(std::string_view text);

// The signed text for a version and a digest.
std::string release_statement(std::string_view version, std::string_view sha256_hex);

// True when `signature` is the key's Ed25519 signature of the statement.
bool verify_release(std::string_view public_key_b64, const SignedRelease& release, std::string_view sha256_hex);

// Streaming SHA-256.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const void* p, size_t n);
  std::string hex();  // ends the digest

 private:
  void* ctx_;
};

}  // namespace client::updater
