#pragma once
// Desktop notifications behind one interface, with a recording stand-in for tests.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shared/result.h"

namespace platform::notify {

struct Notification {
  std::string summary;
  std::string body;
  std::string app_name;
  bool operator==(const Notification&) const = default;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows one notification; any thread. An error text when it could not be shown.
  virtual shared::Status<std::string> show(const Notification& n) = 0;
};

// Keeps what it was asked to show; fails with `error` when that is set.
class RecordingNotifier final : public Notifier {
 public:
  shared::Status<std::string> show(const Notification& n) override {
    std::lock_guard lk(mu);
    shown.push_back(n);
    if (!error.empty()) return shared::fail(error);
    return shared::Ok{};
  }
  std::vector<Notification> taken() {
    std::lock_guard lk(mu);
    return shown;
  }
  std::mutex mu;
  std::vector<Notification> shown;
  std::string error;
};

// libnotify over the session bus.
std::shared_ptr<Notifier> desktop_notifier();

}  // namespace platform::notify
