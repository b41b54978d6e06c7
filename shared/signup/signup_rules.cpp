/*
 * Checks a new password and the shape of typed verification and reset codes, without keeping any
 * state.
 */
#include "shared/signup/signup_rules.h"

namespace shared::signup_rules {

namespace {
size_t scalar_count(std::string_view s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter such as
  // é counts once.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
bool six_digits(std::string_view s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::optional<PasswordProblem> signup_password_problem(std::string_view password, std::string_view confirmation) {
  if (scalar_count(password) < 8) return PasswordProblem::TooShort;
  if (password != confirmation) return PasswordProblem::Mismatch;
  return std::nullopt;
}

std::string_view password_problem_text(PasswordProblem p) {
  return p == PasswordProblem::TooShort ? "Password must be at least 8 characters." : "Passwords do not match.";
}

std::string normalize_verification_code(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Other bytes are dropped, those of non-ASCII letters included: "ab-12" becomes "AB12".
    if (c >= 'a' && c <= 'z') out.push_back(static_cast<char>(c - 'a' + 'A'));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

// Takes the text as it stands: a space around the six digits makes it fail.
bool is_plausible_verification_code(std::string_view text) { return six_digits(text); }

bool is_plausible_reset_code(std::string_view text) {
  // Trims ASCII white space at both ends first: " 123456\n" gives b = 1 and e = 7, leaving six
  // digits.
  size_t b = 0, e = text.size();
  while (b < e && is_ws(text[b])) ++b;
  while (e > b && is_ws(text[e - 1])) --e;
  return six_digits(text.substr(b, e - b));
}

}  // namespace shared::signup_rules
