// Relay addresses: tagging, versions and the environment.
#include <gtest/gtest.h>

#include <map>

#include "shared/relay/relay_address.h"
#include "shared/sys/env.h"

namespace {

using namespace shared::relay;

// The tag goes at the end of the query and before any fragment, joined by "?" or, if a query
// exists, by "&". An address with a scheme but no path first gets a "/", while plain "relay" does
// not. An existing p parameter, even an empty one, leaves the address untouched; the name must
// match exactly, so pp, P and a p inside the fragment do not count.
TEST(RelayAddress, TagCases) {
  struct Case {
    // A version that is not three dotted groups of digits drops only the v part. Six digits in a
    // group pass and seven do not; leading zeros are kept as written.
    std::string in, version, out;
  } cases[] = {
      {"wss://sync.zorvyvemu.app/ws/", "0.1.43", "wss://sync.zorvyvemu.app/ws/?p=linux&v=0.1.43"},
      {"ws://127.0.0.1:80", "0.1.43", "ws://127.0.0.1:80/?p=linux&v=0.1.43"},
      {"ws://127.0.0.1/ws?room=ABC", "0.1.43", "ws://127.0.0.1/ws?room=ABC&p=linux&v=0.1.43"},
      {"ws://127.0.0.1?room=ABC", "0.1.43", "ws://127.0.0.1/?room=ABC&p=linux&v=0.1.43"},
      {"ws://127.0.0.1/ws#top", "0.1.43", "ws://127.0.0.1/ws?p=linux&v=0.1.43#top"},
      {"ws://127.0.0.1/ws?p=ios", "0.1.43", "ws://127.0.0.1/ws?p=ios"},
      {"ws://127.0.0.1?x=1&p=", "0.1.43", "ws://127.0.0.1?x=1&p="},
      {"ws://127.0.0.1/ws?pp=1", "0.1.43", "ws://127.0.0.1/ws?pp=1&p=linux&v=0.1.43"},
      {"ws://127.0.0.1/ws?P=1", "0.1.43", "ws://127.0.0.1/ws?P=1&p=linux&v=0.1.43"},
      {"ws://127.0.0.1/ws#?p=x", "0.1.43", "ws://127.0.0.1/ws?p=linux&v=0.1.43#?p=x"},
      {"ws://127.0.0.1/ws?", "0.1.43", "ws://127.0.0.1/ws?&p=linux&v=0.1.43"},
      {"relay", "0.1.43", "relay?p=linux&v=0.1.43"},
      {"", "0.1.43", "?p=linux&v=0.1.43"},
      {"ws://h/", "0.1.43-beta", "ws://h/?p=linux"},
      {"ws://h/", "1.2", "ws://h/?p=linux"},
      {"ws://h/", "1.2.3.4", "ws://h/?p=linux"},
      {"ws://h/", "1.2.x", "ws://h/?p=linux"},
      {"ws://h/", "1..3", "ws://h/?p=linux"},
      {"ws://h/", "1234567.0.0", "ws://h/?p=linux"},
      {"ws://h/", "01.002.3", "ws://h/?p=linux&v=01.002.3"},
      {"ws://h/", "123456.123456.123456", "ws://h/?p=linux&v=123456.123456.123456"},
  };
  for (const auto& c : cases) EXPECT_EQ(tag_ws_url(c.in, c.version), c.out) << c.in << " " << c.version;
}

TEST(RelayAddress, Semver) {
  EXPECT_TRUE(is_semver("0.1.43"));
  for (const char* bad : {"", "1.2.3 ", " 1.2.3", "+1.2.3", "1.2.3-rc", "a.b.c", "1.2.", ".1.2"}) EXPECT_FALSE(is_semver(bad)) << bad;
}

TEST(RelayAddress, EnvironmentChoosesTheAddressEveryCall) {
  std::map<std::string, std::string> env;
  // The source reads env by reference on each lookup, so the edits below show that the address is
  // not cached.
  shared::sys::set_env_source([&](const std::string& n) -> std::optional<std::string> {
    auto it = env.find(n);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
  EXPECT_EQ(crdt_server_url(), "wss://sync.zorvyvemu.app/ws/?p=linux&v=0.1.43");
  env["CRDT_SERVER_URL"] = "ws://127.0.0.1:9/r";
  EXPECT_EQ(crdt_server_url(), "ws://127.0.0.1:9/r?p=linux&v=0.1.43");
  env["CRDT_SERVER_URL"] = "";  // set but empty still counts
  EXPECT_EQ(crdt_server_url(), "?p=linux&v=0.1.43");
  env["CRDT_SERVER_URL"] = " ws://x ";  // not trimmed
  // The trailing space counts as part of the host, so the missing "/" is added after it.
  EXPECT_EQ(crdt_server_url(), " ws://x /?p=linux&v=0.1.43");
  env["CRDT_SERVER_URL"] = "\xff";  // not valid Unicode: the built-in address
  EXPECT_EQ(crdt_server_url(), "wss://sync.zorvyvemu.app/ws/?p=linux&v=0.1.43");
  EXPECT_EQ(tagged_server_url("ws://[::1]:5/x"), "ws://[::1]:5/x?p=linux&v=0.1.43");
  // The source refers to the local map, so it has to be taken out before the map goes out of
  // scope.
  shared::sys::set_env_source({});
}

}  // namespace
