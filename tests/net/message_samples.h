/*
 * Builds one fixed list of room messages for the codec tests to encode, decode and compare.
 * Optional fields occur both filled and empty, and the texts include an empty one and one with a
 * two-byte character.
 */
#pragma once
// Sample messages shared with the JavaScript codec's table.
#include <vector>

#include "shared/messages/messages.h"

namespace net_test {

using namespace shared::messages;

// The same values, in the same order, as samples() of tests/peers/messages.mjs.
inline std::vector<MessagePayload> samples() {
  // The peer test matches by index, so an entry inserted here alone shifts the comparisons after
  // it. The floats are exact binary fractions such as 0.25 and 600.5, so both languages hold the
  // same value.
  return {
      InitRoom{"AB12", {37, 80, 68, 70}, {0, 0}, "tok", "0.1.43"},
      InitRoom{"", {}, {}, std::nullopt, std::nullopt},
      JoinRoom{"ZZ99", std::nullopt, "0.1.43"},
      RoomState{{1, 2, 3}, {0, 0}},
      SyncUpdate{"AB12", {0, 0}},
      ViewportUpdate{"R", "anna", 3, {}, {}, {}, {}, {}, {}},
      ViewportUpdate{"R", "bé", 0, F32Pair{0.25f, 0.5f}, 7, F32Pair{0.5f, 0.75f}, F32Pair{1.0f, 0.125f}, 800.0f, 600.5f},
      Error{"Room not found"},
      UpdateRequired{"0.2.0", "https://example.invalid/c", "Please update"},
      CrashReport{"anna", "linux", "panic"},
      RequestToPresent{"AB12", "anna", "anna"},
      Resync{"AB12", "anna", {1, 5, 2}},
      Presence{"AB12", {}},
      Presence{"AB12", {"anna", "ben"}},
      ReplaceDocument{"AB12", {9}, {0, 0}},
      SessionTerminated{TerminationReason::ServerShutdown, "bye"},
      SessionTerminated{TerminationReason::AuthExpired, ""},
      ReadOnlyMode{false},
      HostGranted{true},
      PresenterFlash{"AB12", "anna", 2, F32Pair{0.5f, 0.25f}, 28.5f},
  };
}

}  // namespace net_test
