#pragma once
// The cross-device test's phases, in order; the text form is the name as written.
#include <cstdint>
#include <string_view>

namespace client::cross_test {

enum class CrossTestPhase : uint8_t {
  SigningIn,
  Connecting,
  InitRoom,
  WaitingForIosPeer,
  DesktopToIosDrawing,
  WaitingForIosDrawing,
  DesktopToIosAnnotations,
  WaitingForIosAnnotations,
  PageTurnAndPresenterFollow,
  WaitingForIosPresenterRequest,
  HandoffToIos,
  WaitingForIosPresenterMoves,
  DeletionSync,
  Teardown,
  Completed,
  Failed,
};

inline constexpr size_t kPhaseCount = 16;

std::string_view phase_name(CrossTestPhase p);

}  // namespace client::cross_test
