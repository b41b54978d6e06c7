/*
 * Picks the names and wording shown to people for a user or an invitation, falling back step by
 * step when a name is missing or blank.
 */
#include "client/api/identity.h"

namespace client::auth {

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}
// A name made only of whitespace counts as absent, so callers move on to their fallback.
std::optional<std::string> trimmed_name(const std::optional<std::string>& n) {
  if (!n) return std::nullopt;
  std::string t = trim(*n);
  if (t.empty()) return std::nullopt;
  return t;
}
}  // namespace

std::string Identity::roster_name() const {
  if (!username.empty()) return username;
  if (auto d = trimmed_name(display_name)) return *d;
  std::string local = email.substr(0, email.find('@'));
  if (!local.empty()) return local;
  return "Anonymous";
}

std::string PendingInvitation::summary() const {
  if (auto n = trimmed_name(room_name)) return from + " invited you to " + *n;
  return from + " invited you to a room";
}

std::string PendingInvitation::notification_body() const {
  if (auto n = trimmed_name(room_name)) return from + " invited you to join room " + *n;
  return from + " invited you to join a room";
}

}  // namespace client::auth
