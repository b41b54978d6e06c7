#pragma once
// Rules the sign-up and verification forms apply before they call the service.
#include <optional>
#include <string>
#include <string_view>

namespace shared::signup_rules {

enum class PasswordProblem { TooShort, Mismatch };

// Too short (fewer than 8 characters, counted as Unicode scalar values) before mismatch.
std::optional<PasswordProblem> signup_password_problem(std::string_view password, std::string_view confirmation);
// "Password must be at least 8 characters." / "Passwords do not match."
std::string_view password_problem_text(PasswordProblem p);
// ASCII letters and digits only, letters upper-cased.
std::string normalize_verification_code(std::string_view text);
bool is_plausible_verification_code(std::string_view text);
bool is_plausible_reset_code(std::string_view text);

}  // namespace shared::signup_rules
