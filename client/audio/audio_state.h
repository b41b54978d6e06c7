#pragma once
// The application object's audio and hands-free fields: the current player, the mode byte both
// `start_with` functions get, and the hands-free controller. (The recorder stays with the marks'
// editing state, which commits it.)
#include <cstdint>
#include <memory>

#include "client/audio/player.h"
#include "client/hands_free/hub.h"

namespace client::audio {

struct AudioState {
  // 0 device, 1 synthetic, other none; a sandboxed application object uses 1.
  uint8_t mode = 0;
  std::unique_ptr<AudioPlayer> player;
  // Built with the stored configuration and the real camera launcher; a sandboxed object's
  // launcher starts no thread.
  hands_free::HandsFree hands_free{hands_free::GestureHub({})};

  // For a sandboxed object: the synthetic mode and a camera launcher that starts nothing.
  void sandbox() {
    mode = 1;
    hands_free.set_launcher([](hands_free::GestureHub) { return hands_free::CameraHandle(); });
  }
};

}  // namespace client::audio
