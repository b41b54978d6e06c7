#pragma once
// Account requests of the service: blocking, one call per request, failures as sentences.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "client/api/identity.h"
#include "shared/result.h"

namespace client::api {

using Text = std::string;
template <class T>
using Outcome = shared::Result<T, Text>;
using Done = shared::Status<Text>;

// AUTH_SERVER_URL without trailing slashes when it holds anything but white space, else the
// built-in origin.
std::string auth_base_url();

struct SignupOutcome {
  struct SignedIn {
    auth::Identity identity;
  };
  struct VerificationRequired {
    std::string email;
  };
  std::variant<SignedIn, VerificationRequired> value;
};

struct ProviderSwitches {
  bool email = true;
  bool google = true;
  bool apple_web = false;
  bool operator==(const ProviderSwitches&) const = default;
};

ProviderSwitches fetch_providers();
Outcome<auth::Identity> fetch_identity(const std::string& token);
Outcome<SignupOutcome> email_login(const std::string& email, const std::string& password);
Outcome<SignupOutcome> email_signup(const std::string& email, const std::string& username, const std::string& password,
                                    const std::string& password_confirmation);
Outcome<auth::Identity> verify_email_code(const std::string& email, const std::string& code);
Done resend_verification(const std::string& email);
Done request_forgot_password(const std::string& email);
Outcome<auth::Identity> reset_password_with_code(const std::string& email, const std::string& code,
                                                 const std::string& new_password,
                                                 const std::string& new_password_confirmation);
Done delete_account(const std::string& token, const std::string& confirm_email);
Outcome<auth::Identity> dev_persona_login(const std::string& persona);

// The answer is JSON text; none when it holds no usable token.
std::optional<auth::Identity> identity_from_json(std::string_view answer, const std::optional<std::string>& token);
std::string reset_refusal_message(std::string_view body);
Done delete_account_result(long status);

}  // namespace client::api
