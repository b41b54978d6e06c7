#pragma once
// The sign-in modal's form, kept by the application object between openings, and the one choice a
// frame of the modal returns.
#include <string>
#include <variant>

namespace client::auth {

struct EmailFormState {
  std::string email;  // or a user name when logging in
  std::string username;
  std::string password;  // the new password on the reset screen
  std::string confirm_password;
  std::string code;
  bool sign_up = false;
  bool forgot = false;

  // Secrets go once a sign-in ends or completes; the address stays.
  void forget_secrets() {
    password.clear();
    confirm_password.clear();
    code.clear();
  }
};

struct SignInChoice {
  struct Google {};
  struct Apple {};
  struct EmailSignIn {
    std::string email, password;
  };
  struct EmailSignUp {
    std::string email, username, password, confirm_password;
  };
  struct VerifyEmail {
    std::string email, code;
  };
  struct ResendVerification {
    std::string email;
  };
  struct ForgotPassword {};
  struct SendResetCode {
    std::string email;
  };
  struct ResendResetCode {
    std::string email;
  };
  struct ResetPassword {
    std::string email, code, new_password, confirm_password;
  };
  struct BackToLogIn {};
  struct Close {};
  struct ReopenBrowser {};
  std::variant<Google, Apple, EmailSignIn, EmailSignUp, VerifyEmail, ResendVerification, ForgotPassword, SendResetCode,
               ResendResetCode, ResetPassword, BackToLogIn, Close, ReopenBrowser>
      value;
};

}  // namespace client::auth
