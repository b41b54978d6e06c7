/*
 * Reads a release's signature file and checks it against the digest of the downloaded file.
 * parse_sig_file yields the version and the decoded signature, Sha256 turns the file's bytes into
 * hex, and verify_release rebuilds the signed text from version and hex before OpenSSL checks the
 * signature over it with an Ed25519 key. Malformed input yields nothing or false, while a SHA-256
 * context that cannot start is a panic.
 */
#include "client/updater/signature.h"

#include <openssl/evp.h>

#include "shared/panic.h"

namespace client::updater {

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Empty text passes and decodes to zero bytes, so parse_sig_file and verify_release test the
  // length they need.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts in the last two places of the last group; elsewhere '=' has no value and
      // the text is refused.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values make three bytes: "TWFu" reads as 19, 22, 5, 46, so n is 0x4D616E, the
    // bytes of "Man".
    const uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(n));
    // Bits below the padding must be zero (one spelling per value).
    if ((pad == 1 && (v[2] & 3)) || (pad == 2 && (v[1] & 15))) return std::nullopt;
  }
  return out;
}

std::optional<SignedRelease> parse_sig_file(std::string_view text) {
  // One final newline goes; a further line would leave a newline in sig and fail below.
  if (text.ends_with("\n")) text.remove_suffix(1);
  const size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return std::nullopt;
  std::string_view version = text.substr(0, lf), sig = text.substr(lf + 1);
  if (version.ends_with('\r')) version.remove_suffix(1);
  if (sig.ends_with('\r')) sig.remove_suffix(1);
  if (version.empty() || sig.find('\n') != std::string_view::npos) return std::nullopt;
  auto bytes = base64_decode(sig);
  if (!bytes || bytes->size() != 64) return std::nullopt;
  return SignedRelease{std::string(version), std::move(*bytes)};
}

std::string release_statement(std::string_view version, std::string_view sha256_hex) {
  std::string s = "cantelior-update\n";
  s.append(version).append("\n").append(sha256_hex).append("\n");
  return s;
}

bool verify_release(std::string_view public_key_b64, const SignedRelease& release, std::string_view sha256_hex) {
  const auto key = base64_decode(public_key_b64);
  if (!key || key->size() != 32 || release.signature.size() != 64) return false;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size());
  if (!pkey) return false;
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  bool ok = false;
  // Ed25519 takes the message whole and names no separate digest, hence the null digest type and
  // the one-shot verify.
  if (md && EVP_DigestVerifyInit(md, nullptr, nullptr, nullptr, pkey) == 1) {
    const std::string msg = release_statement(release.version, sha256_hex);
    ok = EVP_DigestVerify(md, release.signature.data(), release.signature.size(),
                          reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
  }
  EVP_MD_CTX_free(md);
  EVP_PKEY_free(pkey);
  return ok;
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1)
    shared::panic("SHA-256 is available");
}
Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }
void Sha256::update(const void* p, size_t n) { EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), p, n); }
std::string Sha256::hex() {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), d, &n);
  static const char* digits = "0123456789abcdef";
  std::string out;
  // High half first, so 0xA7 gives "a7". The case matters, since the signed text holds these
  // digits as characters.
  for (unsigned i = 0; i < n; ++i) out += {digits[d[i] >> 4], digits[d[i] & 15]};
  return out;
}

}  // namespace client::updater
