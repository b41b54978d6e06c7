#pragma once
// What the version check, the installer and room synchronisation know about new versions, and
// the queue that carries it to the interface thread.
#include <string>
#include <utility>
#include <variant>

#include "client/app/net_handle.h"
#include "shared/channel.h"

namespace client::updater {

struct UpdateStatus {
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Checking {
    bool operator==(const Checking&) const = default;
  };
  struct UpToDate {
    std::string version;
    bool operator==(const UpToDate&) const = default;
  };
  struct UpdateAvailable {
    std::string version;
    std::string download_url;
    std::string message;
    bool operator==(const UpdateAvailable&) const = default;
  };
  struct Installing {
    std::string message;
    float progress = 0;  // percent
    bool operator==(const Installing&) const = default;
  };
  struct Installed {
    bool operator==(const Installed&) const = default;
  };
  struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
  };
  std::variant<Idle, Checking, UpToDate, UpdateAvailable, Installing, Installed, Failed> value = Idle{};

  template <class V>
  bool is() const {
    return std::holds_alternative<V>(value);
  }
  bool operator==(const UpdateStatus&) const = default;
};

// A reporting thread's end: send, then ask for a repaint. A send after the receiver is gone is
// ignored.
class UpdateSender {
 public:
  UpdateSender() = default;
  UpdateSender(shared::Sender<UpdateStatus> tx, sync::RepaintHandle repaint)
      : tx_(std::move(tx)), repaint_(std::move(repaint)) {}
  void send(UpdateStatus s) const {
    (void)tx_.send(std::move(s));
    if (repaint_) repaint_();
  }

 private:
  shared::Sender<UpdateStatus> tx_;
  sync::RepaintHandle repaint_;
};

// The interface side: both queue ends and the current value.
struct UpdateQueue {
  UpdateQueue() {
    auto [tx, rx] = shared::channel<UpdateStatus>();
    sender_end = std::move(tx);
    receiver = std::move(rx);
  }
  UpdateSender sender(sync::RepaintHandle repaint) const { return UpdateSender(sender_end, std::move(repaint)); }
  // Takes every waiting value in order; the last becomes current. True when any was taken. An
  // installer's outcome ends its run.
  bool take() {
    bool any = false;
    while (auto v = receiver.try_recv()) {
      current = std::move(*v);
      if (current.is<UpdateStatus::Installed>() || current.is<UpdateStatus::Failed>()) install_running = false;
      any = true;
    }
    return any;
  }
  // Room synchronisation replaces the current value directly.
  void set(UpdateStatus s) { current = std::move(s); }

  UpdateStatus current;
  bool install_running = false;  // an installer was started and has not reported its outcome
  bool restart_asked = false;    // Restart Now put off while a worker runs: the next Quit restarts
  shared::Sender<UpdateStatus> sender_end;
  shared::Receiver<UpdateStatus> receiver;
};

}  // namespace client::updater
