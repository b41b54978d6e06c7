/*
 * Sends sign-in and account requests over HTTP and turns each answer into an identity, a plain
 * success or a failure text. Requests go through call, which adds the base address and puts a
 * prefix before transport errors; what the status and body mean is left to each function. Email
 * login, signup, code verification and password reset get a session id, which a second request
 * through fetch_identity turns into an identity. The browser exchange and the dev login read the
 * identity straight from their answer.
 */
#include "client/api/account.h"

#include "client/api/browser_sign_in.h"
#include "client/api/http.h"
#include "client/api/service_json.h"
#include "shared/codec/codec.h"
#include "shared/relay/relay_address.h"
#include "shared/sys/env.h"

namespace client::api {

using namespace detail;

namespace {

constexpr const char* kSignInPrefix = "Could not reach the sign-in service: ";
constexpr const char* kAccountPrefix = "Could not reach the account service: ";
constexpr const char* kDevPrefix = "Could not reach the dev login: ";

// Only a failure of request becomes an error here. A response is passed on whatever its status, so
// a caller that cares must test it with ok.
shared::Result<HttpResponse> call(const char* prefix, std::string method, const std::string& path,
                                  std::optional<std::string> token, std::optional<std::string> body) {
  HttpRequest r{std::move(method), auth_base_url() + path, std::move(token), std::move(body)};
  auto res = request(r);
  if (!res) return shared::fail(prefix + res.error());
  return res;
}

bool ok(long status) { return status >= 200 && status <= 299; }

// A session id in a success answer leads to the identity behind it.
Outcome<auth::Identity> identity_from_session(const std::string& body, const char* no_session) {
  auto j = parse(body);
  if (!j) return shared::fail(j.error());
  auto sid = get_str(*j, "session_id");
  if (!sid) return shared::fail(no_session);
  // The session id serves as the account token. Success therefore takes a second round trip, and a
  // failure of that one carries the account service's prefix instead of the sign-in one.
  return fetch_identity(*sid);
}

}  // namespace

std::string auth_base_url() {
  auto v = shared::sys::env_var("AUTH_SERVER_URL");
  // An unset, blank or badly encoded value falls through to the built-in host. Trailing slashes
  // are cut because the paths given to call start with one.
  if (v && shared::codec::valid_utf8(*v) && !only_space(*v)) {
    std::string s = *v;
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
  }
  return "https://" + std::string(shared::relay::kServiceHost);
}

// Has no way to report failure: an unreachable service, a refusing status or unreadable JSON gives
// the struct's defaults, with email and google on and apple_web off. A key missing from a good
// answer falls back to the same values, so the value_or arguments and the member initializers must
// be changed together.
ProviderSwitches fetch_providers() {
  ProviderSwitches p;
  auto res = call(kSignInPrefix, "GET", "/api/auth/providers", std::nullopt, std::nullopt);
  if (!res || !ok(res->status)) return p;
  auto j = parse(res->body);
  if (!j) return p;
  p.email = get_bool(*j, "email").value_or(true);
  p.google = get_bool(*j, "google").value_or(true);
  p.apple_web = get_bool(*j, "apple_web").value_or(false);
  return p;
}

std::optional<auth::Identity> identity_from_json(std::string_view answer, const std::optional<std::string>& token) {
  Json j = parse_or_empty(answer);
  // A token in the answer wins over the one passed in. The argument stands in only when the key is
  // missing: an empty token in the answer is not replaced and gives no identity.
  auto t = get_str(j, "token");
  if (!t) t = token;
  if (!t || t->empty()) return std::nullopt;
  auth::Identity id;
  id.token = *t;
  id.email = get_str(j, "email").value_or("");
  auto dn = get_str(j, "display_name");
  // An empty name is treated like a missing one, so the field keeps its default instead of holding
  // an empty text.
  if (dn && !dn->empty()) id.display_name = *dn;
  id.username = get_str(j, "username").value_or("");
  return id;
}

Outcome<auth::Identity> fetch_identity(const std::string& token) {
  auto res = call(kAccountPrefix, "GET", "/api/user/me", token, std::nullopt);
  if (!res) return shared::fail(res.error());
  auto j = parse(res->body);
  if (!j) return shared::fail(j.error());
  // Only an explicit true passes; false and a missing flag both give signed_out. The status is not
  // looked at, so an error answer is judged by its body as well.
  if (get_bool(*j, "authenticated") != std::optional<bool>(true)) return shared::fail("signed_out");
  auto id = identity_from_json(res->body, token);
  if (!id) return shared::fail("Malformed account response.");
  return *id;
}

Outcome<SignupOutcome> email_login(const std::string& email, const std::string& password) {
  auto body = JsonBody().str("email", email).str("password", password).text();
  auto res = call(kSignInPrefix, "POST", "/api/auth/email/login", std::nullopt, body);
  if (!res) return shared::fail(res.error());
  if (!ok(res->status)) {
    // An unverified address is an outcome, not a failure, so the caller can go on to ask for the
    // code. The marker is searched for anywhere in the body, which works for bare text and for
    // text wrapped in JSON. For other refusals the service's own words are passed on, and the
    // fixed sentence is used only when the body is blank.
    if (res->body.find("email_not_verified") != std::string::npos)
      return SignupOutcome{SignupOutcome::VerificationRequired{email}};
    if (!only_space(res->body)) return shared::fail(res->body);
    return shared::fail("Invalid credentials.");
  }
  auto id = identity_from_session(res->body, "Sign-in returned no session.");
  if (!id) return shared::fail(id.error());
  return SignupOutcome{SignupOutcome::SignedIn{*id}};
}

Outcome<SignupOutcome> email_signup(const std::string& email, const std::string& username, const std::string& password,
                                    const std::string& password_confirmation) {
  auto body = JsonBody()
                  .str("email", email)
                  .str("username", username)
                  .str("password", password)
                  .str("password_confirmation", password_confirmation)
                  .text();
  auto res = call(kSignInPrefix, "POST", "/api/auth/email/signup", std::nullopt, body);
  if (!res) return shared::fail(res.error());
  if (!ok(res->status)) return shared::fail(res->body);
  auto j = parse(res->body);
  if (!j) return shared::fail(j.error());
  // Tested before the session id, because an answer that asks for verification need not carry one.
  // The address in the answer is preferred, and the one passed in fills the gap.
  if (get_bool(*j, "verification_required") == std::optional<bool>(true))
    return SignupOutcome{SignupOutcome::VerificationRequired{get_str(*j, "email").value_or(email)}};
  auto sid = get_str(*j, "session_id");
  if (!sid) return shared::fail("Sign-up returned no session.");
  auto id = fetch_identity(*sid);
  if (!id) return shared::fail(id.error());
  return SignupOutcome{SignupOutcome::SignedIn{*id}};
}

Outcome<auth::Identity> verify_email_code(const std::string& email, const std::string& code) {
  auto body = JsonBody().str("email", email).str("code", code).text();
  auto res = call(kSignInPrefix, "POST", "/api/auth/email/verify", std::nullopt, body);
  if (!res) return shared::fail(res.error());
  if (!ok(res->status)) {
    // Trimmed first, so a line feed after the word does not hide a known refusal. Whatever is not
    // listed, an empty body included, is reported as a wrong code.
    std::string t = trim(res->body);
    if (t == "too_many_attempts") return shared::fail("Too many attempts on that code. Send yourself a new one.");
    if (t == "verification_expired") return shared::fail("That code has expired. Send yourself a new one.");
    return shared::fail("That code is not right. Check the email and try again.");
  }
  return identity_from_session(res->body, "Verification returned no session.");
}

Done resend_verification(const std::string& email) {
  auto res = call(kSignInPrefix, "POST", "/api/auth/email/resend", std::nullopt, JsonBody().str("email", email).text());
  if (!res) return shared::fail(res.error());
  return shared::Ok{};
}

Done request_forgot_password(const std::string& email) {
  auto res = call(kSignInPrefix, "POST", "/api/auth/email/forgot-password", std::nullopt,
                  JsonBody().str("email", email).text());
  if (!res) return shared::fail(res.error());
  if (!ok(res->status)) {
    if (!only_space(res->body)) return shared::fail(res->body);
    return shared::fail("Could not send recovery instructions. Try again shortly.");
  }
  return shared::Ok{};
}

// Turns the known refusal words into sentences and returns other text trimmed but otherwise
// unchanged. A body of "reset_expired" followed by a line feed gives the sentence about the
// expired code, while a blank body gives the general one.
std::string reset_refusal_message(std::string_view body) {
  std::string t = trim(body);
  if (t.empty()) return "Could not reset your password. Please try again.";
  if (t == "invalid_code") return "That code is not right. Check the email and try again.";
  if (t == "reset_expired") return "That code has expired. Send yourself a new one.";
  if (t == "too_many_attempts") return "Too many attempts on that code. Send yourself a new one.";
  return t;
}

Outcome<auth::Identity> reset_password_with_code(const std::string& email, const std::string& code,
                                                 const std::string& new_password,
                                                 const std::string& new_password_confirmation) {
  auto body = JsonBody()
                  .str("email", email)
                  .str("code", code)
                  .str("new_password", new_password)
                  .str("new_password_confirmation", new_password_confirmation)
                  .text();
  auto res = call(kSignInPrefix, "POST", "/api/auth/email/reset-password/code", std::nullopt, body);
  if (!res) return shared::fail(res.error());
  if (!ok(res->status)) return shared::fail(reset_refusal_message(res->body));
  return identity_from_session(res->body, "The reset returned no session.");
}

// Decides by the status alone. Any 2xx is success, the three listed codes have their own sentence,
// and the rest, such as 500, share the general one.
Done delete_account_result(long status) {
  if (ok(status)) return shared::Ok{};
  switch (status) {
    case 400: return shared::fail("That address does not match this account.");
    case 401: return shared::fail("Sign in again before deleting your account.");
    case 404: return shared::fail("This server is out of date and cannot manage accounts yet. Nothing was changed.");
    default: return shared::fail("Could not delete your account.");
  }
}

Done delete_account(const std::string& token, const std::string& confirm_email) {
  auto res = call(kAccountPrefix, "DELETE", "/api/account", token, JsonBody().str("confirm_email", confirm_email).text());
  if (!res) return shared::fail(res.error());
  return delete_account_result(res->status);
}

// The last step of browser_sign_in. The verifier must be the one whose hash went out in the start
// address of the same attempt, since the code was asked for with that hash.
Outcome<auth::Identity> exchange(const std::string& code, const std::string& verifier) {
  auto body = JsonBody().str("code", code).str("verifier", verifier).text();
  auto res = call(kSignInPrefix, "POST", "/api/auth/desktop/exchange", std::nullopt, body);
  if (!res) return shared::fail(res.error());
  if (!ok(res->status)) return shared::fail("Sign-in could not be completed.");
  // The parsed value is not used further. Parsing here lets malformed JSON be reported with the
  // parser's own error, not as a missing session.
  auto j = parse(res->body);
  if (!j) return shared::fail(j.error());
  // There is no token to fall back on, so the answer must bring its own.
  auto id = identity_from_json(res->body, std::nullopt);
  if (!id) return shared::fail("Sign-in returned no session.");
  return *id;
}

Outcome<auth::Identity> dev_persona_login(const std::string& persona) {
  // Encoded so that a persona cannot add query parameters or change the path.
  auto res = call(kDevPrefix, "GET", "/api/auth/dev?persona=" + percent_encode(persona), std::nullopt, std::nullopt);
  if (!res) return shared::fail(res.error());
  if (!ok(res->status))
    return shared::fail("Dev login refused (" + status_text(res->status) + "). Is ALLOW_DEV_LOGIN set on auth_server?");
  auto id = identity_from_json(res->body, std::nullopt);
  if (!id) return shared::fail("Dev login returned no session.");
  return *id;
}

}  // namespace client::api
