/*
 * Works out the age and opacity of flash discs, and decides when room members seen earlier are
 * forgotten. Both public forget functions pass a test to one shared routine, which clears names
 * from the two maps first and then from the sets behind the spans and screen sizes. The caller
 * supplies the current time, so nothing here reads a clock.
 */
#include "client/app/presence_state.h"

#include <algorithm>
#include <set>

#include "shared/flash/flash.h"

namespace client::app {

uint64_t FlashIndicator::age_ms(SteadyTime now) const {
  // A start still ahead would give a negative count, which as unsigned would be a huge age and end
  // the flash at once.
  if (start >= now) return 0;
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

bool FlashIndicator::is_alive(SteadyTime now) const {
  return age_ms(now) < (comment_jump ? shared::flash::kCommentJumpLifetimeMs : shared::flash::kPresenterLifetimeMs);
}

float FlashIndicator::alpha(SteadyTime now) const {
  const uint64_t age = age_ms(now);
  return 0.5f * (comment_jump ? shared::flash::comment_jump_alpha_at(age) : shared::flash::alpha_at(age));
}

namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(b, e - b + 1);
}

bool ascii_iequal(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Only A to Z are folded, so the locale plays no part and bytes outside ASCII must
           // match exactly.
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

int64_t whole_seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

// Forgets every viewer for whom gone(name, seen) holds. A screen size or span goes once none of the
// members it stands for is left; those still there keep theirs.
template <class Gone>
void forget_viewers(PresenceState& p, Gone gone) {
  // A name removed from either map counts as forgotten for the sets below, so both maps are swept
  // before any set.
  std::set<std::string> forgotten;
  const auto forget = [&](const std::string& name, SteadyTime seen) {
    if (!gone(name, seen)) return false;
    forgotten.insert(name);
    return true;
  };
  std::erase_if(p.peer_last_seen, [&](const auto& kv) { return forget(kv.first, kv.second); });
  std::erase_if(p.remote_viewports, [&](const auto& kv) { return forget(kv.first, kv.second.seen); });
  const auto drop = [&](std::optional<std::pair<float, float>>& value, std::set<std::string>& from) {
    // The value goes only when this call removes its last source: with sources A and B, forgetting
    // A keeps it and forgetting B then clears it.
    if (std::erase_if(from, [&](const std::string& name) { return forgotten.contains(name); }) && from.empty())
      value.reset();
  };
  drop(p.peer_span, p.peer_span_from);
  drop(p.pending_peer_span, p.pending_peer_span_from);
  drop(p.peer_screen_size, p.peer_screen_from);
  drop(p.pending_peer_screen_size, p.pending_peer_screen_from);
}

}  // namespace

bool same_member(const std::string& a, const std::string& b) {
  const std::string n = trim(a);
  return !n.empty() && ascii_iequal(n, trim(b));
}

void forget_stale_viewers(PresenceState& p, SteadyTime now) {
  // Fractions are cut off, so 14.9 s counts as 14 and stays; a viewer goes from 15 s on.
  forget_viewers(p, [&](const std::string&, SteadyTime seen) { return whole_seconds(now - seen) > 14; });
}

void forget_departed_viewers(PresenceState& p, const std::vector<std::string>& members) {
  // With an empty member list no name matches, so every viewer is forgotten.
  forget_viewers(p, [&](const std::string& name, SteadyTime) {
    return std::none_of(members.begin(), members.end(), [&](const std::string& m) { return same_member(name, m); });
  });
}

}  // namespace client::app
