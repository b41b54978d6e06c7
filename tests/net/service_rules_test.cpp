// Service client rules that need no server: origin, loopback, answers read leniently, sign-up
// rules.
#include <gtest/gtest.h>

#include "client/api/account.h"
#include "client/api/http.h"
#include "client/api/rooms.h"
#include "shared/signup/signup_rules.h"
#include "tests/net/env_guard.h"

namespace {

using namespace client::api;

// All trailing slashes are dropped, but the value is not trimmed: in the third case the space
// comes last, so the slash before it stays. A blank value or a byte that is not UTF-8 gives the
// default.
TEST(ServiceRules, AuthBaseUrl) {
  net_test::EnvGuard env;
  EXPECT_EQ(auth_base_url(), "https://sync.zorvyvemu.app");
  struct Case {
    std::string value, want;
  } cases[] = {{"http://localhost:8080///", "http://localhost:8080"},
               {"   ", "https://sync.zorvyvemu.app"},
               {"http://localhost:8080/ ", "http://localhost:8080/ "},
               {"\xff", "https://sync.zorvyvemu.app"}};
  for (const auto& c : cases) {
    env.vars["AUTH_SERVER_URL"] = c.value;
    EXPECT_EQ(auth_base_url(), c.want) << c.value;
  }
}

// Case, port and path don't matter, and every address starting with 127 that is listed counts. The
// whole host is compared, so a name that merely begins with localhost is refused, as is text that
// is no URL.
TEST(ServiceRules, Loopback) {
  struct Case {
    const char* url;
    bool loopback;
  } cases[] = {{"http://localhost", true},          {"http://LocalHost:8080/x", true},
               {"http://127.0.0.1", true},          {"http://127.9.8.7:5", true},
               {"http://[::1]", true},              {"http://[::1]:8080/api", true},
               {"http://localhost.example.com", false}, {"http://10.0.0.1", false},
               {"not a url", false},                {"http://[::2]", false},
               {"https://sync.zorvyvemu.app", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(is_loopback_url(c.url), c.loopback) << c.url;
}

// Plain http is accepted for the loopback service of the other tests but refused for this host.
// The refusal carries the same prefix as a failed connection, so callers handle both alike.
TEST(ServiceRules, PlainHttpToAnotherHostIsRefusedBeforeSending) {
  net_test::EnvGuard env;
  env.vars["AUTH_SERVER_URL"] = "http://192.0.2.1:9";
  auto r = email_login("a@b", "pw");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("Could not reach the sign-in service: ")) << r.error();
  auto id = fetch_identity("tok");
  ASSERT_FALSE(id.has_value());
  EXPECT_TRUE(id.error().starts_with("Could not reach the account service: ")) << id.error();
}

// The second argument is a fallback token, used only when the JSON has none.
TEST(ServiceRules, IdentityFromJson) {
  auto id = identity_from_json(R"({"email":"e@x","username":"u","display_name":""})", std::string("t"));
  ASSERT_TRUE(id);
  EXPECT_EQ(id->token, "t");
  EXPECT_FALSE(id->display_name);
  // The token in the JSON wins over the fallback, and an email of the wrong type reads as empty
  // without spoiling the identity.
  id = identity_from_json(R"({"token":"own","email":5})", std::string("t"));
  ASSERT_TRUE(id);
  EXPECT_EQ(id->token, "own");
  EXPECT_EQ(id->email, "");
  // No identity without a usable token: an empty one counts as missing, in the JSON and as
  // fallback.
  EXPECT_FALSE(identity_from_json(R"({"token":""})", std::nullopt));
  EXPECT_FALSE(identity_from_json("{}", std::nullopt));
  EXPECT_FALSE(identity_from_json("{}", std::string("")));
}

// Reset bodies are trimmed before they are matched, and unknown text is returned trimmed. For
// account deletion the status alone picks the sentence, with a general one for 403.
TEST(ServiceRules, RefusalSentences) {
  struct Case {
    const char* body;
    const char* text;
  } reset[] = {{"", "Could not reset your password. Please try again."},
               {"  invalid_code\n", "That code is not right. Check the email and try again."},
               {"reset_expired", "That code has expired. Send yourself a new one."},
               {"too_many_attempts", "Too many attempts on that code. Send yourself a new one."},
               {"  Something else ", "Something else"}};
  for (const auto& c : reset) EXPECT_EQ(reset_refusal_message(c.body), c.text);
  EXPECT_TRUE(delete_account_result(204).has_value());
  EXPECT_EQ(delete_account_result(400).error(), "That address does not match this account.");
  EXPECT_EQ(delete_account_result(401).error(), "Sign in again before deleting your account.");
  EXPECT_EQ(delete_account_result(404).error(),
            "This server is out of date and cannot manage accounts yet. Nothing was changed.");
  EXPECT_EQ(delete_account_result(403).error(), "Could not delete your account.");
}

// Entries without a room code, or with an empty one, are dropped, so two of the four remain.
TEST(ServiceRules, RecentRoomsAnswer) {
  auto r = recent_rooms_from_response(
      {200, R"({"rooms":[{"joined_as":"x"},{"room_code":""},
         {"room_code":"AB12","room_name":"   ","members":[3,"","  ben  "],"last_joined_ms":1.5,"hosted":true},
         {"room_code":"CD34","room_name":" Bach ","last_joined_ms":-7,"archived":true,"members":"x"}]})"});
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].room_code, "AB12");
  // A name of spaces only is treated as absent, but " Bach " keeps its outer spaces.
  EXPECT_FALSE((*r)[0].room_name);
  // From 3, "" and "  ben  " only the last survives, trimmed. A members value that is no list
  // gives an empty one.
  EXPECT_EQ((*r)[0].members, std::vector<std::string>{"ben"});
  // 1.5 is not an integer and falls back to 0; a negative integer such as -7 is kept.
  EXPECT_EQ((*r)[0].last_joined_ms, 0);
  EXPECT_TRUE((*r)[0].hosted);
  EXPECT_EQ((*r)[1].room_name, std::optional<std::string>(" Bach "));
  EXPECT_EQ((*r)[1].last_joined_ms, -7);
  EXPECT_TRUE((*r)[1].members.empty());
  EXPECT_EQ(recent_rooms_from_response({404, ""}).error(), "This server is out of date and does not sync rooms yet.");
  EXPECT_EQ(recent_rooms_from_response({500, ""}).error(), "recent rooms: HTTP 500 Internal Server Error");
  // An object without rooms is an empty list, but a body that is not JSON is an error.
  EXPECT_TRUE(recent_rooms_from_response({200, "{}"})->empty());
  EXPECT_FALSE(recent_rooms_from_response({200, "nope"}).has_value());
}

TEST(ServiceRules, InvitationElements) {
  using Json = detail::Json;
  // An empty room code is accepted here, unlike in the recent rooms.
  auto p = invitation_from_json(Json::parse(R"({"id":-5,"room_code":""})"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, -5);
  EXPECT_EQ(p->from, "Someone");
  // Only a missing sender becomes "Someone"; an empty one is kept as it is.
  EXPECT_EQ(invitation_from_json(Json::parse(R"({"id":1,"room_code":"A","from":""})"))->from, "");
  EXPECT_FALSE(invitation_from_json(Json::parse(R"({"id":"1","room_code":"A"})")));
  // This id is 2^63, one more than a signed 64-bit integer holds. It is rejected, not wrapped to a
  // negative id.
  EXPECT_FALSE(invitation_from_json(Json::parse(R"({"id":9223372036854775808,"room_code":"A"})")));
  EXPECT_FALSE(sent_invite_from_json(Json::parse(R"({"id":1,"username":"a"})")));
  EXPECT_TRUE(sent_invite_from_json(Json::parse(R"({"id":1,"username":"a","status":"pending"})")));
}

TEST(ServiceRules, SyncBodyKeysAscend) {
  // The member list is left out of the body, and the negative time is sent unchanged.
  client::history::RemoteRecentRoom r{"AB12", "host", {"ben"}, std::nullopt, -3, true, false};
  EXPECT_EQ(recent_room_sync_body(r).text(),
            R"({"archived":false,"host":true,"joined_as":"host","last_joined_ms":-3,"room_code":"AB12","room_name":null})");
}

TEST(SignupRules, Passwords) {
  using namespace shared::signup_rules;
  EXPECT_EQ(signup_password_problem("1234567", "1234567"), PasswordProblem::TooShort);
  // Length is checked before equality, so a password that is both short and different reports
  // TooShort.
  EXPECT_EQ(signup_password_problem("1234567", "other"), PasswordProblem::TooShort);
  EXPECT_EQ(signup_password_problem("éééééééé", "éééééééé"), std::nullopt);
  EXPECT_EQ(signup_password_problem("abcdefgH", "abcdefgh"), PasswordProblem::Mismatch);
  EXPECT_EQ(password_problem_text(PasswordProblem::TooShort), "Password must be at least 8 characters.");
  EXPECT_EQ(password_problem_text(PasswordProblem::Mismatch), "Passwords do not match.");
}

TEST(SignupRules, Codes) {
  using namespace shared::signup_rules;
  // Spaces and hyphens are removed and letters upper-cased.
  EXPECT_EQ(normalize_verification_code(" 12-3 4b5 "), "1234B5");
  // Six characters are not enough; they must be digits. This check doesn't trim, so input has to
  // be normalised first, while the reset check accepts outer whitespace.
  EXPECT_FALSE(is_plausible_verification_code("1234B5"));
  EXPECT_TRUE(is_plausible_verification_code("123456"));
  EXPECT_FALSE(is_plausible_verification_code(" 123456"));
  EXPECT_TRUE(is_plausible_reset_code(" 123456\n"));
  EXPECT_FALSE(is_plausible_reset_code("12345"));
}

}  // namespace
