/*
 * Shows desktop notifications through libnotify, with a mutex held for the whole of each show
 * call, so that initialising, naming the application and sending do not interleave between
 * threads.
 */
#include <libnotify/notify.h>

#include <mutex>

#include "platform/notify/notifier.h"

namespace platform::notify {
namespace {

class LibnotifyNotifier final : public Notifier {
 public:
  shared::Status<std::string> show(const Notification& n) override {
    std::lock_guard lk(mu_);
    if (!notify_is_initted() && !notify_init(n.app_name.c_str())) return shared::fail("notify_init failed");
    // The name is global to the process and notify_init runs only once, so each message sets its
    // own.
    notify_set_app_name(n.app_name.c_str());
    NotifyNotification* note = notify_notification_new(n.summary.c_str(), n.body.c_str(), nullptr);
    if (!note) return shared::fail("could not create the notification");
    GError* err = nullptr;
    const bool ok = notify_notification_show(note, &err);
    g_object_unref(G_OBJECT(note));
    if (!ok) {
      std::string text = err && err->message ? err->message : "unknown error";
      if (err) g_error_free(err);
      return shared::fail(std::move(text));
    }
    return shared::Ok{};
  }

 private:
  std::mutex mu_;
};

}  // namespace

std::shared_ptr<Notifier> desktop_notifier() {
  // One shared instance means one mutex for all callers.
  static auto n = std::make_shared<LibnotifyNotifier>();
  return n;
}

}  // namespace platform::notify
