// Version precedence, download hosts, manifests and signature files.
#include <gtest/gtest.h>

#include <map>

#include "shared/sys/env.h"

#include "client/updater/installer.h"
#include "client/updater/signature.h"
#include "client/updater/update_check.h"
#include "client/updater/version.h"

namespace up = client::updater;

namespace {

// Two valid versions compare by semantic version precedence. If either is not a valid version, any
// difference counts as newer, which is why "v0.1.42" is true against 0.1.43; an empty latest is
// false. Pre-release numbers compare as numbers: beta.2 comes before beta.11, though text order
// would reverse them. In the last row the first number is the largest 64-bit unsigned value and
// the second is one more, so overflow must not wrap to zero and look older.
TEST(UpdateRules, IsNewerVersionTable) {
  struct Case {
    const char* current;
    const char* latest;
    bool newer;
  } cases[] = {
      {"0.1.43", "0.1.44", true},
      {"0.1.43", "0.1.43", false},
      {"0.1.43", "0.1.43-beta", false},
      {"0.1.43-beta", "0.1.43", true},
      {"0.1.43", "0.1.42", false},
      {"0.1.43", "0.2.0", true},
      {"0.1.43", "1.0.0-alpha", true},
      {"0.1.43", "1.0", true},      // not a version: differs
      {"0.1.43", "v0.1.42", true},  // not a version: differs
      {"0.1.43", "", false},
      {"0.1.43", "00.1.44", true},  // leading zero: not a version, differs
      {"0.1.43", "0.01.0", true},
      {"1.0.0-alpha", "1.0.0-alpha.1", true},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", true},
      {"1.0.0-alpha.beta", "1.0.0-beta", true},
      {"1.0.0-beta.2", "1.0.0-beta.11", true},
      {"1.0.0-beta.11", "1.0.0-rc.1", true},
      {"1.0.0-rc.1", "1.0.0", true},
      {"1.0.0-alpha.01", "1.0.0-alpha.1", true},  // leading zero in a pre-release number: not a version
      {"1.0.0", "1.0.0+build.1", true},           // build metadata as the last tie-break
      {"1.0.0+build.2", "1.0.0+build.1", false},
      {"1.0.0", "1.0.0+", true},  // empty build: not a version, differs
      {"18446744073709551615.0.0", "18446744073709551616.0.0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(up::is_newer_version(c.current, c.latest), c.newer) << c.current << " -> " << c.latest;
}

TEST(UpdateRules, ParseSemverStrict) {
  // Leading zeros are allowed in build metadata, as in "+001", but not in a numeric pre-release
  // part, as in "-01" below.
  for (const char* ok : {"0.0.0", "1.2.3-0", "1.2.3-a-b.0.x", "1.2.3+001", "1.2.3-rc.1+exp.sha.5114f85"})
    EXPECT_TRUE(up::parse_semver(ok).has_value()) << ok;
  // Signs and surrounding spaces are listed because common number parsers accept them; this one
  // must not.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3-a..b", "1.2.3-01",
                          "1.2.3+", "1.2.3+a..b", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "-1.2.3", "+1.2.3"})
    EXPECT_FALSE(up::parse_semver(bad).has_value()) << bad;
}

TEST(UpdateRules, HttpsHostTable) {
  // The expected host is in lower case, without its port, and keeps the brackets of an IPv6
  // address. The scheme is matched exactly, so "HTTPS" gives no host. User info or a backslash
  // rejects the whole address, because readers of such addresses can disagree on where the host
  // starts.
  struct Case {
    const char* in;
    const char* host;  // nullptr: none
  } cases[] = {
      {"https://sync.zorvyvemu.app/downloads/x", "sync.zorvyvemu.app"},
      {"https://Sync.ZorvyVemu.APP", "sync.zorvyvemu.app"},
      {"https://sync.zorvyvemu.app:8443/x", "sync.zorvyvemu.app"},
      {"https://h?x=1", "h"},
      {"https://h#frag", "h"},
      {"https://[::1]:443/x", "[::1]"},
      {"HTTPS://h/x", nullptr},
      {"http://h/x", nullptr},
      {"https:///x", nullptr},
      {"https://", nullptr},
      {"https://user@h/x", nullptr},
      {"https://h\\@evil/x", nullptr},
      {"https://:443/x", nullptr},
      {"ftp://h", nullptr},
  };
  for (const auto& c : cases) {
    const auto h = up::https_host(c.in);
    if (c.host) {
      // ASSERT rather than EXPECT, as the next line dereferences the optional.
      ASSERT_TRUE(h.has_value()) << c.in;
      EXPECT_EQ(*h, c.host) << c.in;
    } else {
      // The value_or is needed because the message is built only when a host was wrongly returned,
      // yet must compile for an empty optional.
      EXPECT_FALSE(h.has_value()) << c.in << " gave " << h.value_or("");
    }
  }
}

// A download is accepted from the built-in host or its subdomains whatever the check address is,
// and from the check address's own host or its subdomains when that address is https. Ports are
// ignored on both sides. A subdomain must end at a dot, so "evilsync.zorvyvemu.app" fails although
// its text ends with the built-in host.
TEST(UpdateRules, TrustedDownloadTable) {
  const char* builtin_check = "https://sync.zorvyvemu.app/api/client/version?os=linux";
  struct Case {
    const char* download;
    const char* check;
    bool trusted;
  } cases[] = {
      {"https://sync.zorvyvemu.app/downloads/client-linux", builtin_check, true},
      {"https://cdn.sync.zorvyvemu.app/c.tgz", builtin_check, true},
      {"https://sync.zorvyvemu.app:8443/c", builtin_check, true},
      {"http://sync.zorvyvemu.app/c", builtin_check, false},
      {"https://user@sync.zorvyvemu.app/c", builtin_check, false},
      {"HTTPS://sync.zorvyvemu.app/c", builtin_check, false},
      {"https://sync.zorvyvemu.app.evil.example/c", builtin_check, false},
      {"https://evilsync.zorvyvemu.app/c", builtin_check, false},
      {"https://updates.example.org/c", "https://updates.example.org/v", true},
      {"https://a.updates.example.org/c", "https://updates.example.org:9/v", true},
      {"https://updates.example.org/c", "http://updates.example.org/v", false},
      {"https://sync.zorvyvemu.app/c", "http://updates.example.org/v", true},
      {"", builtin_check, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(up::is_trusted_download_url_for(c.download, c.check), c.trusted) << c.download << " / " << c.check;
}

TEST(UpdateRules, CleanAddress) {
  EXPECT_TRUE(up::is_clean_address("https://h/a?b=c"));
  // Only printable ASCII without spaces passes: the rows cover space, tab, DEL, a non-ASCII letter
  // and line ends.
  for (const char* bad : {"https://h/a b", "https://h/a\tb", "https://h/\x7f", "https://h/\xC3\xA9", "https://h/\r\n"})
    EXPECT_FALSE(up::is_clean_address(bad)) << bad;
  EXPECT_FALSE(up::is_clean_address(std::string("https://h/a\0b", 13)));
}

TEST(UpdateRules, ManifestReading) {
  // A null download_url reads as absent. The unknown field holds a nested "version" of the wrong
  // type, which must neither replace the outer one nor cause a rejection.
  auto m = up::parse_release_manifest(R"({"version":"0.1.44","download_url":null,"extra":[1,{"version":3}]})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->version, "0.1.44");
  EXPECT_FALSE(m->download_url);
  m = up::parse_release_manifest(R"({"version":"1","download_url":"https://x/y","message":"hi"})");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m->download_url, "https://x/y");
  EXPECT_EQ(*m->message, "hi");
  // Optional fields are still checked for type, so a numeric message rejects the manifest. A
  // repeated key is refused rather than letting one of the two values win.
  for (const char* bad : {"", "[]", "\"0.1.44\"", "{}", R"({"version":1})", R"({"version":null})",
                          R"({"version":"1","message":5})", R"({"version":"1","version":"2"})", "{\"version\":\"1\""})
    EXPECT_FALSE(up::parse_release_manifest(bad)) << bad;
}

TEST(UpdateRules, SignatureFileAndAddress) {
  // An Ed25519 signature has 64 bytes, which is 21 groups of three and one byte over. That makes
  // 88 base64 characters, the last two being padding, hence 86 letters and "==". This tests the
  // shape of the file; no signature is verified here.
  const std::string sig64(86, 'A');
  EXPECT_TRUE(up::parse_sig_file("0.1.44\n" + sig64 + "==\n"));
  EXPECT_TRUE(up::parse_sig_file("0.1.44\r\n" + sig64 + "==\r\n"));
  EXPECT_FALSE(up::parse_sig_file("0.1.44\n" + sig64 + "=\n"));
  EXPECT_FALSE(up::parse_sig_file("0.1.44\n" + sig64 + "==\nmore\n"));
  EXPECT_FALSE(up::parse_sig_file("\n" + sig64 + "==\n"));
  EXPECT_FALSE(up::parse_sig_file(sig64 + "=="));
  EXPECT_FALSE(up::base64_decode("QQ=x"));
  EXPECT_FALSE(up::base64_decode("QR=="));  // bits below the padding
  // Q is 16, or 010000. Two of them give 01000001, the letter A, with four zero bits left over. R
  // is 17, so "QR==" leaves a set bit there and is refused above.
  EXPECT_EQ(*up::base64_decode("QQ=="), std::vector<uint8_t>{'A'});

  // The suffix belongs to the path, so it goes before any query, and a fragment is dropped.
  EXPECT_EQ(up::signature_address("https://h/c.tgz"), "https://h/c.tgz.sig");
  EXPECT_EQ(up::signature_address("https://h/c.zip?x=1"), "https://h/c.zip.sig?x=1");
  EXPECT_EQ(up::signature_address("https://h/c?x=1#f"), "https://h/c.sig?x=1");
  // These are the exact bytes that get signed, final newline included; any change to them
  // invalidates existing signatures.
  EXPECT_EQ(up::release_statement("0.1.44", "ab"), "cantelior-update\n0.1.44\nab\n");
}

TEST(UpdateRules, CheckAddressFromEnvironment) {
  // The source captures this map by reference, so each edit below shows at the next lookup. It
  // must be removed before the map goes out of scope.
  std::map<std::string, std::string> env;
  shared::sys::set_env_source([&](const std::string& n) -> std::optional<std::string> {
    auto it = env.find(n);
    return it == env.end() ? std::nullopt : std::optional(it->second);
  });
  EXPECT_EQ(up::update_check_url(), "https://sync.zorvyvemu.app/api/client/version?os=linux");
  env["CRDT_UPDATE_MANIFEST_URL"] = "https://m/x";
  EXPECT_EQ(up::update_check_url(), "https://m/x");
  // Set but empty still counts as set: it overrides the manifest address and yields an empty check
  // address.
  env["CRDT_UPDATE_CHECK_URL"] = "";
  EXPECT_EQ(up::update_check_url(), "");
  // FF is not valid UTF-8, so the variable is treated as unset and the manifest address applies
  // again.
  env["CRDT_UPDATE_CHECK_URL"] = "\xFF";
  EXPECT_EQ(up::update_check_url(), "https://m/x");
  shared::sys::set_env_source({});
}

}  // namespace
