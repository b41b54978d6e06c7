// The controller's actions against the fake service: guards, the change made at once, the raw
// requests in order, the messages drained; the browser sign-in through a scripted browser.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/api/http.h"
#include "client/auth/auth_controller.h"
#include "tests/net/curl_browser.h"
#include "tests/net/env_guard.h"
#include "tests/net/fake_service.h"

namespace {

using namespace client::auth;
using namespace std::chrono_literals;

using net_test::curl_browser;

// One service is shared by the whole suite, while gtest builds a new fixture, and so a new
// controller, for each test. Whatever a test sets on the service must therefore be cleared before
// the next one.
class Actions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { svc = new net_test::FakeService(); }
  static void TearDownTestSuite() {
    delete svc;
    svc = nullptr;
  }
  void SetUp() override {
    client::api::init_http();
    svc->clear();
    // Points the controller at the fake service; this has to happen before an action sends its
    // first request.
    env.vars["AUTH_SERVER_URL"] = svc->origin();
    ctl.browser_opener = curl_browser;
  }
  // Drains until `done` holds or 10 s pass.
  template <class F>
  bool drain_until(F done) {
    // A thousand rounds of 10 ms give the ten seconds. Answers reach the controller's state
    // through drain(), so a test that only slept would not see them.
    for (int i = 0; i < 1000; ++i) {
      last = ctl.drain();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // Writes the signed-in state directly, without any request, so the request list holds only what
  // the test itself causes.
  void sign_in_as(const std::string& token) {
    ctl.state.value = AuthState::SignedIn{Identity{token, "anna@example.invalid", "anna", std::nullopt}};
  }
  std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (const auto& r : svc->requests()) out.push_back(r["method"].get<std::string>() + " " + r["target"].get<std::string>());
    return out;
  }
  // Gives a marker text when the state is not Failed, so a comparison prints something useful
  // instead of throwing.
  std::string failure() const {
    auto* f = std::get_if<AuthState::Failed>(&ctl.state.value);
    return f ? f->text : "<not failed>";
  }

  static net_test::FakeService* svc;
  // Declared before the controller, so it is destroyed after it and the environment stays in place
  // for the controller's whole life.
  net_test::EnvGuard env;
  AuthController ctl;
  DrainResult last;
};
net_test::FakeService* Actions::svc = nullptr;

TEST_F(Actions, BrowserSignInThroughTheBrowserAndTheService) {
  // Each mode must end the same way: signed in, after exactly one start and one exchange request.
  for (const char* mode : {"redirect", "wrong_state_first", "wrong_host_first"}) {
    svc->clear();
    svc->desktop_mode(mode);
    // The round before left the controller signed in, so each round starts from a known state.
    ctl.state.value = AuthState::SignedOut{};
    ctl.begin_sign_in("apple", {});
    EXPECT_TRUE(ctl.state.is_signing_in());
    EXPECT_EQ(ctl.last_provider, "apple");
    ASSERT_TRUE(drain_until([&] { return !ctl.state.is_signing_in(); })) << mode;
    ASSERT_TRUE(ctl.state.is<AuthState::SignedIn>()) << mode << ": " << failure();
    EXPECT_TRUE(last.signed_in);
    EXPECT_EQ(ctl.state.identity()->token.substr(0, 10), "desk-code-");
    auto reqs = svc->requests();
    ASSERT_EQ(reqs.size(), 2u) << reqs.dump();
    const std::string start = reqs[0]["target"];
    EXPECT_TRUE(start.starts_with("/api/auth/desktop/start?provider=apple&port=")) << start;
    // No sign-in method may appear in the start address when only the provider was chosen.
    EXPECT_EQ(start.find("method"), std::string::npos);
    EXPECT_EQ(reqs[1]["target"], "/api/auth/desktop/exchange");
    auto body = nlohmann::json::parse(reqs[1]["body"].get<std::string>());
    EXPECT_EQ(body["verifier"].get<std::string>().size(), 64u);
    // The exchange happens before there is a session, so it carries no authorization; the service
    // records that as null.
    EXPECT_EQ(reqs[1]["authorization"], nullptr);
  }
}

TEST_F(Actions, BrowserSignInFailures) {
  // A browser that cannot be started.
  ctl.browser_opener = [](const std::string&) { return std::optional<std::string>("No such file or directory"); };
  ctl.begin_sign_in("google", {});
  ASSERT_TRUE(drain_until([&] { return !ctl.state.is_signing_in(); }));
  EXPECT_EQ(failure(), "Could not open your browser: No such file or directory");
  ctl.browser_opener = curl_browser;
  // Refusals and odd answers of the exchange.
  struct Case {
    int status;
    std::string body, want;
  } cases[] = {{403, "{}", "Sign-in could not be completed."},
               {200, R"({"email":"a@x"})", "Sign-in returned no session."},
               {200, R"({"token":""})", "Sign-in returned no session."}};
  // Each round begins from the Failed state of the one before, so this also shows that a failure
  // does not block a new attempt. A 200 answer without a usable token counts as a failure.
  for (const auto& c : cases) {
    svc->answer("POST", "/api/auth/desktop/exchange", c.status, c.body);
    ctl.begin_sign_in("google", {});
    ASSERT_TRUE(drain_until([&] { return !ctl.state.is_signing_in(); }));
    EXPECT_EQ(failure(), c.want) << c.body;
  }
  svc->answer("POST", "/api/auth/desktop/exchange", 200, "<html>");
  ctl.begin_sign_in("google", {});
  ASSERT_TRUE(drain_until([&] { return !ctl.state.is_signing_in(); }));
  EXPECT_NE(failure(), "<not failed>");
  // Only the word is checked, because the rest of the text may come from the JSON library.
  EXPECT_NE(failure().find("parse"), std::string::npos) << failure();
}

// A clock the test moves: the first attempt's 300 s pass on request.
class JumpClock final : public shared::sys::Clock {
 public:
  std::chrono::steady_clock::time_point steady_now() const override { return start_ + std::chrono::seconds(secs.load()); }
  uint64_t wall_millis() const override { return 0; }
  // Atomic because the test moves it while the waiting attempt may read it from another thread.
  std::atomic<int64_t> secs{0};

 private:
  std::chrono::steady_clock::time_point start_{std::chrono::hours(1)};
};

TEST_F(Actions, AnAbandonedAttemptCannotUndoALaterSignIn) {
  auto clock = std::make_shared<JumpClock>();
  // The clock must be in place before the attempt starts, so that its deadline is measured on it.
  ctl.browser_wait.clock = clock;
  svc->desktop_mode("no_redirect");
  ctl.begin_sign_in("google", {});
  ctl.begin_sign_in("google", {});  // ignored while signing in
  // Gives a second request, if one were wrongly sent, time to arrive before the count is checked.
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(targets().size(), 1u);  // one start request: the second call did nothing
  svc->desktop_mode("redirect");
  // Starts a new attempt while the first is still waiting, the one case where a sign-in in
  // progress does not block another.
  ctl.reopen_sign_in({});
  ASSERT_TRUE(drain_until([&] { return !ctl.state.is_signing_in(); }));
  ASSERT_TRUE(ctl.state.is<AuthState::SignedIn>()) << failure();
  // The first attempt's deadline passes: it must not turn the sign-in into a failure.
  clock->secs = 400;
  std::this_thread::sleep_for(300ms);
  ctl.drain();
  EXPECT_TRUE(ctl.state.is<AuthState::SignedIn>()) << failure();
  // An attempt abandoned by a close reports nothing either.
  svc->desktop_mode("no_redirect");
  ctl.state.value = AuthState::SignedOut{};
  // Back to zero before the next attempt, so its deadline lies at 300 s and the later jump to 400
  // passes it.
  clock->secs = 0;
  ctl.begin_sign_in("google", {});
  std::this_thread::sleep_for(200ms);
  ctl.abandon_browser_sign_in();
  // Sets a state that a stray failure message would visibly overwrite when drained.
  ctl.state.value = AuthState::SignedOut{};
  clock->secs = 400;
  std::this_thread::sleep_for(300ms);
  ctl.drain();
  EXPECT_TRUE(ctl.state.is<AuthState::SignedOut>()) << failure();
}

TEST_F(Actions, SignedOutGuardsSendNothing) {
  ctl.delete_account("anna@example.invalid", {});
  ctl.archive_recent_room("AB12", {});
  ctl.unarchive_recent_room("AB12", {});
  ctl.delete_room("AB12", {});
  ctl.refresh({});
  ctl.refresh_invitations({});
  sign_in_as("tok");
  // Now signed in, so the two room calls below are stopped by this flag alone.
  ctl.room_sync_supported = false;
  ctl.archive_recent_room("AB12", {});
  ctl.delete_room("AB12", {});
  // Requests go out in the background, so an empty list checked at once would prove nothing.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(targets().empty());
  EXPECT_FALSE(ctl.account_busy);
}

TEST_F(Actions, EmailSignInSteps) {
  ctl.begin_email_sign_in("a@x", "pw", {});
  EXPECT_TRUE(ctl.state.is_signing_in());
  ASSERT_TRUE(drain_until([&] { return ctl.state.is<AuthState::SignedIn>(); }));
  // The login answer alone does not finish the sign-in; the user's details are fetched before the
  // state becomes SignedIn.
  EXPECT_EQ(targets(), (std::vector<std::string>{"POST /api/auth/email/login", "GET /api/user/me"}));

  svc->clear();
  ctl.begin_email_sign_up("a@x", "anna", "pw", "pw", {});
  ASSERT_TRUE(drain_until([&] { return ctl.state.is<AuthState::AwaitingVerification>(); }));
  EXPECT_EQ(std::get<AuthState::AwaitingVerification>(ctl.state.value).resend_in_secs, 60u);
  ctl.begin_resend_verification("a@x", {});
  // The state is already AwaitingVerification and offers nothing to wait on, so the arrival of the
  // second request is used instead.
  ASSERT_TRUE(drain_until([&] { return targets().size() == 2; }));
  ctl.begin_email_verification("a@x", "123456", {});
  ASSERT_TRUE(drain_until([&] { return ctl.state.is<AuthState::SignedIn>(); }));
  EXPECT_EQ(targets(), (std::vector<std::string>{"POST /api/auth/email/signup", "POST /api/auth/email/resend",
                                                 "POST /api/auth/email/verify", "GET /api/user/me"}));
  EXPECT_EQ(ctl.state.identity()->token, "sess-verify");

  // An empty 401 body leaves no text to show, so the message must come from the client.
  svc->answer("POST", "/api/auth/email/login", 401, "");
  ctl.begin_email_sign_in("a@x", "bad", {});
  ASSERT_TRUE(drain_until([&] { return !ctl.state.is_signing_in(); }));
  EXPECT_EQ(failure(), "Invalid credentials.");
}

TEST_F(Actions, PasswordRecovery) {
  ctl.state.value = AuthState::Failed{"Invalid credentials."};
  // The address is trimmed and put in lower case, both in the state and in the request body.
  ctl.begin_forgot_password("  Anna@Example.INVALID ", {});
  EXPECT_TRUE(ctl.state.is<AuthState::SignedOut>());  // at once, before the answer
  ASSERT_TRUE(drain_until([&] { return ctl.state.is<AuthState::AwaitingResetCode>(); }));
  auto& r = std::get<AuthState::AwaitingResetCode>(ctl.state.value);
  EXPECT_EQ(r.email, "anna@example.invalid");
  EXPECT_EQ(svc->requests().back()["body"], R"({"email":"anna@example.invalid"})");

  svc->answer("POST", "/api/auth/email/forgot-password", 429, "Slow down.");
  ctl.begin_resend_password_reset("anna@example.invalid", {});
  // The refusal stays inside the reset step: the user remains at the code entry, and the service's
  // own text is shown. Had the state changed, std::get would throw and fail the test.
  ASSERT_TRUE(drain_until([&] { return std::get<AuthState::AwaitingResetCode>(ctl.state.value).error.has_value(); }));
  EXPECT_EQ(*std::get<AuthState::AwaitingResetCode>(ctl.state.value).error, "Slow down.");

  svc->answer("POST", "/api/auth/email/reset-password/code", 400, "invalid_code");
  ctl.begin_reset_password("anna@example.invalid", "000000", "pw", "pw", {});
  {
    // Checked before any drain, since submitting and the clearing of the old error must happen
    // within the call itself. The braces keep this reference from being used after later drains.
    auto& now = std::get<AuthState::AwaitingResetCode>(ctl.state.value);
    EXPECT_TRUE(now.submitting);
    EXPECT_FALSE(now.error.has_value());
  }
  ASSERT_TRUE(drain_until([&] { return !std::get<AuthState::AwaitingResetCode>(ctl.state.value).submitting; }));
  // The service's short code "invalid_code" is turned into a sentence, unlike the 429 text above,
  // which is passed through.
  EXPECT_EQ(*std::get<AuthState::AwaitingResetCode>(ctl.state.value).error,
            "That code is not right. Check the email and try again.");

  ctl.cancel_password_reset();
  EXPECT_TRUE(ctl.state.is<AuthState::SignedOut>());
  EXPECT_FALSE(ctl.reset_sent_at.has_value());
  // Cancelling applies to the reset step only, so a sign-in in progress must survive it.
  ctl.state.value = AuthState::SigningIn{};
  ctl.cancel_password_reset();
  EXPECT_TRUE(ctl.state.is_signing_in());
}

TEST_F(Actions, DeleteAccount) {
  sign_in_as("tok");
  // A leftover notice, which has to vanish as soon as the new request begins, not when its answer
  // comes.
  ctl.account_notice = std::pair{std::string("old"), false};
  svc->answer("DELETE", "/api/account", 400, "");
  ctl.delete_account("typo@x", {});
  EXPECT_TRUE(ctl.account_busy);
  EXPECT_FALSE(ctl.account_notice.has_value());
  ASSERT_TRUE(drain_until([&] { return !ctl.account_busy; }));
  // The address goes to the service as typed and the service refuses it; the client turns the 400
  // into this text. The true marks the notice as an error.
  EXPECT_EQ(ctl.account_notice, (std::pair{std::string("That address does not match this account."), true}));
  // Drops the prepared 400 along with the request log, so the next delete can succeed and is the
  // only one counted.
  svc->clear();
  ctl.delete_account("anna@example.invalid", {});
  ASSERT_TRUE(drain_until([&] { return ctl.account_deleted; }));
  auto reqs = svc->requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["authorization"], "Bearer tok");
  EXPECT_EQ(reqs[0]["body"], R"({"confirm_email":"anna@example.invalid"})");
}

TEST_F(Actions, OneRoomRequestsShareTheRecentRoomRule) {
  sign_in_as("tok");
  // The answer to an archive carries the new room list, which replaces the controller's own
  // without a further request.
  svc->answer("POST", "/api/rooms/recent/AB12/archive", 200,
              R"({"rooms":[{"room_code":"CD34","room_name":"Duo","last_opened_at":5}]})");
  ctl.archive_recent_room("AB12", {});
  ASSERT_TRUE(drain_until([&] { return ctl.remote_rooms && !ctl.remote_rooms->empty(); }));
  EXPECT_EQ((*ctl.remote_rooms)[0].room_code, "CD34");
  ctl.unarchive_recent_room("AB12", {});
  // Empties the old list so that the wait below can end only with the answer to the unarchive
  // call.
  ctl.remote_rooms.reset();
  ASSERT_TRUE(drain_until([&] { return ctl.remote_rooms.has_value(); }));
  // A 404 on a room action is taken to mean that the service has no room sync, and the flag is
  // switched off for the controller.
  svc->answer("DELETE", "/api/rooms/AB12", 404, "");
  ctl.delete_room("AB12", {});
  ASSERT_TRUE(drain_until([&] { return !ctl.room_sync_supported; }));
  EXPECT_EQ(targets(), (std::vector<std::string>{"POST /api/rooms/recent/AB12/archive",
                                                 "POST /api/rooms/recent/AB12/unarchive", "DELETE /api/rooms/AB12"}));
  // From now on no recent-room action asks.
  ctl.delete_room("AB12", {});
  std::this_thread::sleep_for(200ms);
  // Still the three requests from before, so the last delete was stopped by the guard and never
  // sent.
  EXPECT_EQ(targets().size(), 3u);
}

}  // namespace
