/*
 * Maps a phase to its name for logs and the status file.
 */
#include "client/cross_test/phase.h"

#include <array>

namespace client::cross_test {

std::string_view phase_name(CrossTestPhase p) {
  // Indexed by the enumerator's value, so the order must follow the enum. Too few names would
  // still compile and leave empty texts at the end.
  static constexpr std::array<std::string_view, kPhaseCount> names = {
      "SigningIn",         "Connecting",
      "InitRoom",          "WaitingForIosPeer",
      "DesktopToIosDrawing", "WaitingForIosDrawing",
      "DesktopToIosAnnotations", "WaitingForIosAnnotations",
      "PageTurnAndPresenterFollow", "WaitingForIosPresenterRequest",
      "HandoffToIos",      "WaitingForIosPresenterMoves",
      "DeletionSync",      "Teardown",
      "Completed",         "Failed",
  };
  const auto i = static_cast<size_t>(p);
  return i < names.size() ? names[i] : "Failed";
}

}  // namespace client::cross_test
