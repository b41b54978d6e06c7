// Service requests against the fake service: refusal sentences per request, raw bodies and
// paths as sent, the proxy rule and the time-out.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/api/account.h"
#include "client/api/http.h"
#include "client/api/rooms.h"
#include "tests/net/env_guard.h"
#include "tests/net/fake_service.h"

namespace {

using namespace client::api;

// Fixture that shares one fake service among the tests of this suite. The server pointer is
// static, so it outlives the single fixture objects; env is a fresh member for each test.
class Service : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; TearDownTestSuite deletes the object after the
  // last one.
  static void SetUpTestSuite() { svc = new net_test::FakeService(); }
  static void TearDownTestSuite() {
    delete svc;
    svc = nullptr;
  }
  void SetUp() override {
    // Clears first, so that request counts start at zero and routes a test does not script give
    // the fake's own answers, not those of the test before.
    svc->clear();
    // The added slash has to be stripped by the client. If it were kept, the targets compared
    // below would begin with two slashes.
    env.vars["AUTH_SERVER_URL"] = svc->origin() + "/";
  }
  // With nothing recorded this gives a null value. Indexing that by key yields null again, so a
  // missing request fails the comparison and does not crash the test.
  nlohmann::json last_request() {
    auto r = svc->requests();
    return r.empty() ? nlohmann::json() : r.back();
  }
  static net_test::FakeService* svc;
  net_test::EnvGuard env;
};
// A static member declared in the class needs this one definition. It stays null until
// SetUpTestSuite runs.
net_test::FakeService* Service::svc = nullptr;

// Turns a result of any value type into one string to compare. A success becomes a marker text, so
// it can't be confused with a refusal whose sentence is empty, as in the 409 case of Signup.
std::string err_of(const auto& r) { return r.has_value() ? std::string("<success>") : r.error(); }

// A blank body gets the fixed sentence whatever the status: "" with 401 and "\n" with 500 read the
// same. Other text is passed on with its outer spaces kept.
TEST_F(Service, LoginRefusals) {
  struct Case {
    int status;
    std::string body, want;
  } cases[] = {{401, "", "Invalid credentials."},
               {401, "  No such user.  ", "  No such user.  "},
               {500, "\n", "Invalid credentials."}};
  for (const auto& c : cases) {
    svc->answer("POST", "/api/auth/email/login", c.status, c.body);
    EXPECT_EQ(err_of(email_login("a@x", "pw")), c.want) << c.body;
  }
  // This 403 is a success holding VerificationRequired, not an error. The answer names no address,
  // so the outcome carries the one passed in, with its capitals.
  svc->answer("POST", "/api/auth/email/login", 403, R"({"error":{"code":"email_not_verified"}})");
  auto v = email_login("Typed@X", "pw");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(std::get<SignupOutcome::VerificationRequired>(v->value).email, "Typed@X");
  // Status 200 is not enough: the body parses but holds no session. The text for a body that
  // doesn't parse is left open below; it only has to be an error.
  svc->answer("POST", "/api/auth/email/login", 200, "{}");
  EXPECT_EQ(err_of(email_login("a@x", "pw")), "Sign-in returned no session.");
  svc->answer("POST", "/api/auth/email/login", 200, "not json");
  EXPECT_NE(err_of(email_login("a@x", "pw")), "<success>");
}

// Login takes two requests: the first returns the token, the second sends it as bearer to read the
// account. Nothing is scripted, so token and username come from the fake's own answers.
TEST_F(Service, LoginSignsInThroughTheIdentity) {
  auto r = email_login("a@x", "pw");
  ASSERT_TRUE(r.has_value()) << r.error();
  auto& id = std::get<SignupOutcome::SignedIn>(r->value).identity;
  EXPECT_EQ(id.token, "sess-login");
  EXPECT_EQ(id.username, "anna");
  auto reqs = svc->requests();
  // Stops the test here if a request is missing, since the lines below index both entries.
  ASSERT_EQ(reqs.size(), 2u);
  // Bodies are compared as raw text, so key order and spacing count as well as the values.
  EXPECT_EQ(reqs[0]["body"], R"({"email":"a@x","password":"pw"})");
  // A request without the header is recorded as null. No token exists yet at this point.
  EXPECT_EQ(reqs[0]["authorization"], nullptr);
  EXPECT_EQ(reqs[1]["target"], "/api/user/me");
  EXPECT_EQ(reqs[1]["authorization"], "Bearer sess-login");
}

TEST_F(Service, Signup) {
  // An empty refusal body stays an empty error here, while login replaces it with a fixed
  // sentence.
  svc->answer("POST", "/api/auth/email/signup", 409, "");
  EXPECT_EQ(err_of(email_signup("a@x", "anna", "pw", "pw")), "");
  // Keys go out in ascending order, not in the order of the arguments, where the username comes
  // second.
  EXPECT_EQ(last_request()["body"], R"({"email":"a@x","password":"pw","password_confirmation":"pw","username":"anna"})");
  svc->answer("POST", "/api/auth/email/signup", 200, R"({"verification_required":true})");
  auto v = email_signup("a@x", "anna", "pw", "pw");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(std::get<SignupOutcome::VerificationRequired>(v->value).email, "a@x");
  // An address in the answer wins over the one sent: b@x is reported although a@x signed up.
  // Without it, as above, the sent address is used.
  svc->answer("POST", "/api/auth/email/signup", 200, R"({"verification_required":true,"email":"b@x"})");
  EXPECT_EQ(std::get<SignupOutcome::VerificationRequired>(email_signup("a@x", "u", "p", "p")->value).email, "b@x");
  // The flag must be the boolean true. The string "yes" doesn't count, so the answer is read as a
  // sign-up without a session and fails.
  svc->answer("POST", "/api/auth/email/signup", 200, R"({"verification_required":"yes"})");
  EXPECT_EQ(err_of(email_signup("a@x", "u", "p", "p")), "Sign-up returned no session.");
}

TEST_F(Service, VerifyResendForgotReset) {
  // The body is trimmed and then matched with case: " too_many_attempts\n" is recognised, while
  // the upper-case form gets the same general sentence as an empty body.
  struct Case {
    std::string body, want;
  } verify[] = {{" too_many_attempts\n", "Too many attempts on that code. Send yourself a new one."},
                {"TOO_MANY_ATTEMPTS", "That code is not right. Check the email and try again."},
                {"verification_expired", "That code has expired. Send yourself a new one."},
                {"", "That code is not right. Check the email and try again."}};
  for (const auto& c : verify) {
    svc->answer("POST", "/api/auth/email/verify", 400, c.body);
    EXPECT_EQ(err_of(verify_email_code("a@x", "123456")), c.want);
  }
  EXPECT_EQ(last_request()["body"], R"({"code":"123456","email":"a@x"})");
  svc->answer("POST", "/api/auth/email/verify", 200, "{}");
  EXPECT_EQ(err_of(verify_email_code("a@x", "1")), "Verification returned no session.");

  // Resending reports success even on a 500, and the text "boom" reaches nobody.
  svc->answer("POST", "/api/auth/email/resend", 500, "boom");
  EXPECT_TRUE(resend_verification("a@x").has_value());

  // Two spaces count as blank and give the fixed sentence. " Slow down " is passed on untrimmed,
  // whereas the password reset trims its unknown texts.
  svc->answer("POST", "/api/auth/email/forgot-password", 500, "  ");
  EXPECT_EQ(err_of(request_forgot_password("a@x")), "Could not send recovery instructions. Try again shortly.");
  svc->answer("POST", "/api/auth/email/forgot-password", 429, " Slow down ");
  EXPECT_EQ(err_of(request_forgot_password("a@x")), " Slow down ");

  // The reset refusal is a code word, not a sentence, and is translated before it is returned.
  svc->answer("POST", "/api/auth/email/reset-password/code", 400, "reset_expired");
  EXPECT_EQ(err_of(reset_password_with_code("a@x", "1", "p", "p")), "That code has expired. Send yourself a new one.");
  EXPECT_EQ(last_request()["body"], R"({"code":"1","email":"a@x","new_password":"p","new_password_confirmation":"p"})");
  svc->answer("POST", "/api/auth/email/reset-password/code", 200, "{}");
  EXPECT_EQ(err_of(reset_password_with_code("a@x", "1", "p", "p")), "The reset returned no session.");
}

TEST_F(Service, Identity) {
  // The flag in the body decides, not the status: 200 and 401 give the same results for the same
  // body.
  for (int status : {200, 401}) {
    svc->answer("GET", "/api/user/me", status, R"({"authenticated":true})");
    auto id = fetch_identity("sent");
    ASSERT_TRUE(id.has_value()) << status;
    // The answer holds no token, so the identity keeps the one sent. A missing email becomes an
    // empty string, a missing display name stays absent.
    EXPECT_EQ(id->token, "sent");
    EXPECT_EQ(id->email, "");
    EXPECT_FALSE(id->display_name);
    svc->answer("GET", "/api/user/me", status, R"({"authenticated":"true"})");
    EXPECT_EQ(err_of(fetch_identity("sent")), "signed_out");
  }
  // The answer's token and the sent one are both empty, so no usable token is left. That is a
  // malformed answer, not a signed-out account.
  svc->answer("GET", "/api/user/me", 200, R"({"authenticated":true,"token":""})");
  EXPECT_EQ(err_of(fetch_identity("")), "Malformed account response.");
  // A page that is not JSON is also an error, but must stay distinct from signed_out.
  svc->answer("GET", "/api/user/me", 200, "<html>");
  EXPECT_NE(err_of(fetch_identity("t")), "signed_out");
}

// The result has no error case: a failed status or an unreadable body gives the default switches.
TEST_F(Service, ProvidersNeverFail) {
  EXPECT_EQ(fetch_providers(), (ProviderSwitches{true, true, false}));
  // "yes" is not a boolean and reads as false; it doesn't bring back the default of true.
  svc->answer("GET", "/api/auth/providers", 200, R"({"google":false,"apple_web":"yes","email":false})");
  EXPECT_EQ(fetch_providers(), (ProviderSwitches{false, false, false}));
  // With status 500 the body is ignored, although its google value could be read.
  svc->answer("GET", "/api/auth/providers", 500, R"({"google":false})");
  EXPECT_EQ(fetch_providers(), (ProviderSwitches{true, true, false}));
  svc->answer("GET", "/api/auth/providers", 200, "nope");
  EXPECT_EQ(fetch_providers(), (ProviderSwitches{true, true, false}));
}

TEST_F(Service, DeleteAccountAndDevLogin) {
  svc->answer("DELETE", "/api/account", 403, "");
  EXPECT_EQ(err_of(delete_account("tok", "a@x")), "Could not delete your account.");
  auto r = last_request();
  EXPECT_EQ(r["method"], "DELETE");
  // The address to confirm travels in the body of the DELETE, and the token only in the header.
  EXPECT_EQ(r["body"], R"({"confirm_email":"a@x"})");
  EXPECT_EQ(r["authorization"], "Bearer tok");

  auto id = dev_persona_login("alice");
  ASSERT_TRUE(id.has_value()) << id.error();
  EXPECT_EQ(id->token, "dev-token");
  EXPECT_EQ(last_request()["target"], "/api/auth/dev?persona=alice");
  (void)dev_persona_login("a b&admin=1");
  // Space, & and = are escaped, so the whole text stays the value of persona and can't start a
  // second query parameter.
  EXPECT_EQ(last_request()["target"], "/api/auth/dev?persona=a%20b%26admin%3D1");
  // The answer is scripted for the path without its query, and so serves any persona.
  svc->answer("GET", "/api/auth/dev", 403, "");
  EXPECT_EQ(err_of(dev_persona_login("x")), "Dev login refused (403 Forbidden). Is ALLOW_DEV_LOGIN set on auth_server?");
  svc->answer("GET", "/api/auth/dev", 200, R"({"email":"x"})");
  EXPECT_EQ(err_of(dev_persona_login("x")), "Dev login returned no session.");
}

TEST_F(Service, RecentRoomRequests) {
  // The two bodies differ: a push leaves out the archived flag and the join time of 5, which the
  // sync sends. Neither sends the members.
  client::history::RemoteRecentRoom room{"AB12", "guest", {}, std::nullopt, 5, false, false};
  ASSERT_TRUE(push_recent_room("tok", room).has_value());
  auto r = last_request();
  EXPECT_EQ(r["target"], "/api/rooms/recent");
  EXPECT_EQ(r["body"], R"({"host":false,"joined_as":"guest","room_code":"AB12","room_name":null})");
  ASSERT_TRUE(sync_recent_rooms("tok", {room}).has_value());
  EXPECT_EQ(last_request()["body"],
            R"({"rooms":[{"archived":false,"host":false,"joined_as":"guest","last_joined_ms":5,"room_code":"AB12","room_name":null}]})");
  svc->answer("GET", "/api/rooms/recent", 200, R"({"rooms":[{"room_code":"X1","members":["a"]}]})");
  auto list = fetch_recent_rooms("tok");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].members, std::vector<std::string>{"a"});
  // A 404 is taken to mean that the server lacks room syncing, not that this room is missing.
  // Other failures name the status.
  svc->answer("DELETE", "/api/rooms/AB12", 404, "");
  EXPECT_EQ(err_of(delete_room("tok", "AB12")), "This server is out of date and does not sync rooms yet.");
  svc->answer("DELETE", "/api/rooms/AB12", 500, "");
  EXPECT_EQ(err_of(delete_room("tok", "AB12")), "recent rooms: HTTP 500 Internal Server Error");
  ASSERT_TRUE(archive_recent_room("tok", "AB12").has_value());
  EXPECT_EQ(last_request()["target"], "/api/rooms/recent/AB12/archive");
  ASSERT_TRUE(unarchive_recent_room("tok", "AB12").has_value());
  EXPECT_EQ(last_request()["target"], "/api/rooms/recent/AB12/unarchive");
}

// Each reserved character in a code is percent-encoded, the percent sign too. Otherwise the slash
// would add a path segment, and ? or # would cut the path short.
TEST_F(Service, RoomCodesStayOnePathSegment) {
  (void)delete_room("tok", "a/b?c#d %");
  EXPECT_EQ(last_request()["target"], "/api/rooms/a%2Fb%3Fc%23d%20%25");
  (void)archive_recent_room("tok", "../x");
  EXPECT_EQ(last_request()["target"], "/api/rooms/recent/..%2Fx/archive");
  (void)invite_user("tok", "é", std::nullopt, "ben", false);
  // Encoding works on UTF-8 bytes: é is the two bytes C3 A9.
  EXPECT_EQ(last_request()["target"], "/api/rooms/%C3%A9/invite");
  // Empties the record so that the last check counts only the calls in the loop.
  svc->clear();
  // Dots need no encoding, but "." and ".." as whole segments are resolved away when a URL is
  // normalised, and an empty code leaves no segment. They are refused, while "../x" above is sent
  // with its slash encoded.
  for (const char* bad : {"", ".", ".."}) {
    EXPECT_EQ(err_of(delete_room("tok", bad)), "That room code is not valid.");
    EXPECT_EQ(err_of(archive_recent_room("tok", bad)), "That room code is not valid.");
    EXPECT_EQ(err_of(set_room_access("tok", bad, true, false, std::nullopt)), "That room code is not valid.");
    EXPECT_EQ(err_of(fetch_room_invitations("tok", bad)), "That room code is not valid.");
    EXPECT_EQ(err_of(invite_user("tok", bad, std::nullopt, "x", false)), "That room code is not valid.");
  }
  // No request was recorded, so the refusals come from the client itself.
  EXPECT_TRUE(svc->requests().empty());
}

TEST_F(Service, ReceivedInvitations) {
  svc->answer("GET", "/api/invitations", 200,
              R"({"invitations":[{"id":7,"room_code":"AB12","room_name":"","from":"ben"},{"id":"8","room_code":"X"},{"id":-9,"room_code":"Y"}]})");
  auto inv = fetch_invitations("tok");
  ASSERT_TRUE(inv.has_value());
  // The entry whose id is the string "8" is dropped without failing the list; 7 and -9 remain.
  ASSERT_EQ(inv->size(), 2u);
  EXPECT_FALSE((*inv)[0].room_name);
  EXPECT_EQ((*inv)[1].from, "Someone");
  EXPECT_EQ((*inv)[1].id, -9);
  svc->answer("GET", "/api/invitations", 503, "");
  EXPECT_EQ(err_of(fetch_invitations("tok")), "invitations: HTTP 503 Service Unavailable");

  // Accepting needs both a good status and a room code: a 200 without a code fails, and so does a
  // 410 that has one.
  svc->answer("POST", "/api/invitations/-9/accept", 200, "{}");
  EXPECT_EQ(err_of(accept_invitation("tok", -9)), "That invitation is no longer available.");
  EXPECT_EQ(last_request()["target"], "/api/invitations/-9/accept");
  svc->answer("POST", "/api/invitations/3/accept", 410, R"({"room_code":"Z"})");
  EXPECT_EQ(err_of(accept_invitation("tok", 3)), "That invitation is no longer available.");
  EXPECT_EQ(*accept_invitation("tok", 4), "AB12");
  // Declining and revoking succeed despite the 500.
  for (auto path : {"/api/invitations/5/decline", "/api/invitations/5/revoke"}) svc->answer("POST", path, 500, "");
  EXPECT_TRUE(decline_invitation("tok", 5).has_value());
  EXPECT_TRUE(revoke_invitation("tok", 5).has_value());
}

TEST_F(Service, SentInvitationsAndAccess) {
  EXPECT_EQ(*invite_user("tok", "AB12", std::string("Bach"), "ben", true), "ben");
  EXPECT_EQ(last_request()["body"], R"({"read_only":true,"room_name":"Bach","username":"ben"})");
  // A message field is used even when empty; the fixed sentence appears only when the body can't
  // be read as JSON.
  svc->answer("POST", "/api/rooms/AB12/invite", 409, R"({"message":""})");
  EXPECT_EQ(err_of(invite_user("tok", "AB12", std::nullopt, "ben", false)), "");
  svc->answer("POST", "/api/rooms/AB12/invite", 400, "not json");
  EXPECT_EQ(err_of(invite_user("tok", "AB12", std::nullopt, "ben", false)), "Could not send that invitation.");
  // The name in the answer is returned, here "Ben" for the "ben" that was sent.
  svc->answer("POST", "/api/rooms/AB12/invite", 200, R"({"invited":"Ben"})");
  EXPECT_EQ(*invite_user("tok", "AB12", std::nullopt, "ben", false), "Ben");

  // The rows are read in spite of the 403. The second has no status and is dropped.
  svc->answer("GET", "/api/rooms/AB12/invitations", 403,
              R"({"invitations":[{"id":1,"username":"ben","status":"pending"},{"id":2,"username":"x"}]})");
  auto rows = fetch_room_invitations("tok", "AB12");
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].status, "pending");
  // A missing list is an error here, whereas the recent rooms read the same "{}" as an empty list.
  svc->answer("GET", "/api/rooms/AB12/invitations", 200, "{}");
  EXPECT_EQ(err_of(fetch_room_invitations("tok", "AB12")), "Malformed response from server.");

  ASSERT_TRUE(set_room_access("tok", "AB12", false, true, std::nullopt).has_value());
  EXPECT_EQ(last_request()["body"], R"({"invite_only":false,"read_only_code":true,"room_name":null})");
  svc->answer("POST", "/api/rooms/AB12/access", 403, "");
  EXPECT_EQ(err_of(set_room_access("tok", "AB12", true, true, std::nullopt)), "Could not set who may join this room.");
  svc->answer("POST", "/api/rooms/AB12/access", 403, R"({"message":"Only the host may do that."})");
  EXPECT_EQ(err_of(set_room_access("tok", "AB12", true, true, std::nullopt)), "Only the host may do that.");
}

TEST_F(Service, TransportFailuresCarryTheirGroupsPrefix) {
  // Replaces the address from SetUp with a port where no server is expected, so the calls fail
  // before any answer arrives.
  env.vars["AUTH_SERVER_URL"] = "http://127.0.0.1:1";
  EXPECT_TRUE(err_of(email_login("a", "b")).starts_with("Could not reach the sign-in service: "));
  EXPECT_TRUE(err_of(delete_account("t", "a")).starts_with("Could not reach the account service: "));
  EXPECT_TRUE(err_of(dev_persona_login("x")).starts_with("Could not reach the dev login: "));
  EXPECT_TRUE(err_of(invite_user("t", "A", std::nullopt, "b", false)).starts_with("Could not reach the service: "));
  // Recent rooms add no prefix of their own; the transport's text comes back bare.
  auto plain = err_of(fetch_recent_rooms("t"));
  EXPECT_FALSE(plain.starts_with("Could not")) << plain;
  EXPECT_NE(plain, "<success>");
}

// Both spellings are set in the process environment and name a dead port. A request sent through
// that proxy would fail, so success shows that loopback goes direct.
TEST_F(Service, LoopbackIgnoresADeadProxy) {
  ::setenv("http_proxy", "http://127.0.0.1:1", 1);
  ::setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
  auto r = fetch_recent_rooms("tok");
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
  EXPECT_TRUE(r.has_value()) << r.error();
}

TEST_F(Service, TimeOut) {
  // The override outlives this test's objects, so it is set back to 0 before the checks.
  set_request_timeout_for_tests(std::chrono::milliseconds(300));
  svc->answer("GET", "/api/rooms/recent", 200, R"({"rooms":[]})", 3000);
  auto t0 = std::chrono::steady_clock::now();
  auto r = fetch_recent_rooms("tok");
  auto took = std::chrono::steady_clock::now() - t0;
  set_request_timeout_for_tests(std::chrono::milliseconds(0));
  EXPECT_FALSE(r.has_value());
  // The answer is held back for 3000 ms. Returning within 2500 shows that the call gave up and did
  // not wait; the gap above 300 leaves room for a slow machine.
  EXPECT_LT(took, std::chrono::milliseconds(2500));
}

}  // namespace
