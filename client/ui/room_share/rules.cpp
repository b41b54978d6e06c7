/*
 * Pure functions over names, invitations and flags, holding the window's decisions apart from its
 * drawing. Typed or ticked names pass through `clean_name` and then `add_once`, so lists of
 * invitees are lower-cased and free of blanks and repeats. The `_into` forms write over a caller's
 * strings, and their plain counterparts wrap them with a fresh result.
 */
#include "client/ui/room_share/rules.h"

#include <algorithm>

#include "client/bidi/utf8.h"
#include "client/history/text_rules.h"
#include "client/sync/room_sync.h"

namespace client::ui::room_share {

namespace {

// Trimmed, leading at signs dropped, lower-cased; empty when nothing is left.
std::string clean_name(std::string_view piece) {
  // Trimming comes first so that the at signs are at the front: "  @@Ann " becomes "ann", and a
  // lone "@" becomes empty.
  std::string_view s = history::trim_white_space(piece);
  while (!s.empty() && s.front() == '@') s.remove_prefix(1);
  return history::ascii_lower(s);
}

// Compares exactly, which ignores case only because callers pass names through `clean_name` first.
void add_once(std::vector<std::string>& names, std::string name) {
  if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) return;
  names.push_back(std::move(name));
}

std::string joined_names(const std::vector<std::pair<std::string, std::string>>& failures) {
  std::string out;
  for (const auto& [name, _] : failures) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

// "@Ann, bob;ANN" is cut into "@Ann", an empty piece, "bob" and "ANN", which gives "ann", "bob".
std::vector<std::string> parse_invite_input(std::string_view text) {
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    // Moves `i` past the whole code point. `at` keeps where it began, so a separator of several
    // bytes ends up in neither piece.
    const char32_t c = bidi::next_code_point(text, i);
    if (c == ',' || c == ';' || bidi::is_white_space(c)) {
      add_once(names, clean_name(text.substr(start, at - start)));
      start = i;
    }
  }
  // The last name has no separator after it.
  add_once(names, clean_name(text.substr(start)));
  return names;
}

std::vector<std::string> pending_invitees(const RoomShareState& state) {
  auto names = parse_invite_input(state.editors_input);
  // Ticked names get the same cleaning, so someone both typed and ticked is invited once.
  for (const auto& c : state.chosen_collaborators) add_once(names, clean_name(c));
  return names;
}

std::vector<std::string> pending_read_only_invitees(const RoomShareState& state) {
  return parse_invite_input(state.read_only_input);
}

std::string invite_summary(uint64_t invited, const std::vector<std::pair<std::string, std::string>>& failures) {
  const std::string people = invited == 1 ? "person" : "people";
  const std::string n = std::to_string(invited);
  // Two invited and "bob" failed reads "Invited 2 people, but not bob." The reason for a failure
  // is given only when nobody was invited and exactly one name failed.
  if (invited > 0)
    return failures.empty() ? "Invited " + n + " " + people + "."
                            : "Invited " + n + " " + people + ", but not " + joined_names(failures) + ".";
  if (failures.empty()) return "Nobody to invite.";
  if (failures.size() == 1) return failures[0].first + ": " + failures[0].second;
  return "Could not invite " + joined_names(failures) + ".";
}

// Any status other than the two named reads as invited.
void summary_into(const api::SentInvite& invite, std::string& out) {
  out.assign(invite.username);
  if (invite.status == "accepted") out += " joined";
  else if (invite.status == "declined") out += " declined";
  else out += " \u2014 invited";
}

std::string summary(const api::SentInvite& invite) {
  std::string out;
  summary_into(invite, out);
  return out;
}

bool is_revocable(const api::SentInvite& invite) { return invite.status == "pending"; }

// `out` must not be the same vector as `names`, since it is written while `names` is read.
void live_roster_into(const std::vector<std::string>& names, const std::string& local_name,
                      const std::optional<std::string>& account_user_name, std::vector<std::string>& out) {
  size_t n = 0;
  // Kept strings are assigned again, so a steady roster allocates nothing.
  auto add = [&](std::string_view name) {
    if (n < out.size()) out[n].assign(name);
    else out.emplace_back(name);
    ++n;
  };
  const bool show_local = !history::trim_white_space(local_name).empty();
  bool local_shown = false;
  for (const auto& name : names) {
    if (sync::is_local_user(name, local_name, account_user_name)) {
      // The local user's row takes the place of the first matching entry; later matches are
      // skipped. With a blank local name the matches are dropped without a row.
      if (show_local && !local_shown) add(local_name);
      local_shown = true;
      continue;
    }
    const std::string_view trimmed = history::trim_white_space(name);
    if (trimmed.empty()) continue;
    const auto same = [&](const std::string& o) { return history::ascii_iequal(o, trimmed); };
    // Searches the first `n` entries only: those after them are left from the previous call and
    // would hide people who are present.
    if (std::any_of(out.begin(), out.begin() + std::ptrdiff_t(n), same)) continue;
    add(trimmed);
  }
  // Cuts off those leftovers when the roster has shrunk.
  out.resize(n);
}

std::vector<std::string> live_roster(const std::vector<std::string>& names, const std::string& local_name,
                                     const std::optional<std::string>& account_user_name) {
  std::vector<std::string> out;
  live_roster_into(names, local_name, account_user_name, out);
  return out;
}

bool can_complete_share(const RoomShareState& state) { return !history::trim_white_space(state.room_name).empty(); }

// Tests that a code is present, not that it has text.
bool can_show_room_code(const std::optional<std::string>& room_code, bool is_host, bool code_shared) {
  return room_code && is_host && code_shared;
}

// True when nobody presents. The comparison is exact, including case.
bool can_request_present(const std::optional<std::string>& active_presenter, const std::string& local_name) {
  return !active_presenter || *active_presenter != local_name;
}

bool offers_set_presenter(bool is_host, bool is_local, bool is_presenter) { return is_host && !is_local && !is_presenter; }

}  // namespace client::ui::room_share
