/*
 * Reports a panic to the relay, then passes it to the hook that was installed before. crash_hook
 * gathers and sanitises the message, location and backtrace, and send_crash_report_blocking
 * encodes them and hands the frame to a detached thread. That thread signals a shared Completion,
 * on which the panicking thread waits for a limited time. The transport and the user name sit in
 * process-wide slots behind mutexes, while a thread-local flag stops a panic during reporting from
 * starting another report.
 */
#include "client/crash/crash_hook.h"

#include <fmt/format.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "client/crash/backtrace.h"
#include "client/sync/relay_connection.h"
#include "shared/crash_report/crash_report.h"
#include "shared/crash_report/thread_name.h"
#include "shared/messages/messages.h"
#include "shared/relay/relay_address.h"
#include "shared/panic.h"
#include "shared/panic_report.h"

namespace client::crash {
namespace {

namespace cr = shared::crash_report;

std::once_flag g_install_once;
shared::CrashHook g_previous;  // written once, before the crash hook can run

std::mutex g_transport_mutex;
// The relay's message, address and one-shot connection; tests replace it.
CrashTransport default_transport() {
  CrashTransport t;
  // An exception while encoding becomes nullopt, so the sender gives up before it starts a thread.
  t.encode = [](const CrashReportFields& f) -> std::optional<std::vector<uint8_t>> {
    try {
      return shared::messages::encode(shared::messages::MessagePayload{
          shared::messages::CrashReport{f.user, f.os, f.backtrace}});
    } catch (...) {
      return std::nullopt;
    }
  };
  t.address = [] { return shared::relay::crdt_server_url(); };
  t.send_once = [](const std::string& url, const std::vector<uint8_t>& frame, std::chrono::milliseconds limit) {
    sync::send_frame_once(url, frame, limit);
  };
  return t;
}

// Built on first use, so it doesn't depend on static initialisation order. Callers hold
// g_transport_mutex while they touch the slot.
CrashTransport& transport_slot() {
  static CrashTransport t = default_transport();
  return t;
}

// Set while this thread builds or sends a report: a panic then goes straight to the previous hook.
thread_local bool t_in_crash_hook = false;

struct InHook {
  // Guards nest, since crash_hook calls send_crash_report_blocking. Restoring the saved value, not
  // false, keeps the flag set until the outer guard ends.
  bool saved = t_in_crash_hook;
  InHook() { t_in_crash_hook = true; }
  ~InHook() { t_in_crash_hook = saved; }
};

// The sender's end of the completion signal; its destruction signals too.
struct Completion {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  void signal() {
    {
      // Setting done under the mutex means the waiter can't check it, find it false and then miss
      // the notification.
      std::lock_guard lk(mu);
      done = true;
    }
    cv.notify_all();
  }
};
// Moving empties the source, so the husks left while the lambda travels into the thread signal
// nothing. The surviving end signals when the thread's function object is destroyed, even if the
// send threw.
struct CompletionEnd {
  explicit CompletionEnd(std::shared_ptr<Completion> p) : c(std::move(p)) {}
  CompletionEnd(CompletionEnd&& o) noexcept : c(std::move(o.c)) {}
  CompletionEnd(const CompletionEnd&) = delete;
  std::shared_ptr<Completion> c;
  ~CompletionEnd() {
    if (c) c->signal();
  }
};

void crash_hook(const shared::PanicInfo& info) {
  if (t_in_crash_hook) {
    if (g_previous) g_previous(info);
    return;
  }
  try {
    InHook guard;
    const std::string message = cr::sanitize_backtrace(info.message);
    const auto& loc = info.location;
    const std::string location =
        cr::sanitize_location(fmt::format("{}:{}:{}", loc.file_name(), loc.line(), loc.column()));
    // The 1 drops crash_hook's own frame from the text.
    const std::string backtrace = cr::sanitize_backtrace(capture_backtrace(1));
    std::string report =
        cr::format_panic_report(message, location, shared::thread_name(), kClientVersion, kPlatform, backtrace);
    send_crash_report_blocking(crash_user(), std::move(report));
  } catch (...) {
    // Nothing about a report is reported.
  }
  // Reached whether or not the report went out, and after the guard has ended.
  if (g_previous) g_previous(info);
}

}  // namespace

CrashTransport relay_transport(CrashTransport::SendOnce send_once) {
  CrashTransport t = default_transport();
  t.send_once = std::move(send_once);
  return t;
}

void set_crash_transport(CrashTransport transport) {
  std::lock_guard lk(g_transport_mutex);
  transport_slot() = std::move(transport);
}

void install_panic_hook() {
  std::call_once(g_install_once, [] {
    prepare_backtrace();
    g_previous = shared::set_crash_hook(crash_hook);
    shared::install_terminate_report();
  });
}

shared::Mutex<std::string>& crash_user_slot() {
  static shared::Mutex<std::string> slot(std::string("Anonymous"));
  return slot;
}

void set_crash_user(const std::string& name) {
  if (cr::is_blank(name)) return;
  auto r = crash_user_slot().lock();
  if (r.poisoned) return;
  *r.guard = name;
}

std::string crash_user() {
  auto r = crash_user_slot().lock();
  if (r.poisoned) return "Anonymous";
  return *r.guard;
}

void send_crash_report_blocking(std::string user, std::string report) {
  CrashTransport t;
  {
    std::lock_guard lk(g_transport_mutex);
    // Copied so that encoding and sending run without the lock, and a transport set meanwhile
    // affects later reports only.
    t = transport_slot();
  }
  if (!t.encode || !t.send_once) return;
  std::optional<std::vector<uint8_t>> frame;
  std::string url;
  try {
    // This function can also be called outside crash_hook, so it sets the flag itself.
    InHook guard;
    frame = t.encode(CrashReportFields{std::move(user), kPlatform, std::move(report)});
    if (!frame) return;
    url = t.address ? t.address() : std::string();
  } catch (...) {
    return;
  }
  auto completion = std::make_shared<Completion>();
  try {
    // Everything the thread uses is owned by the lambda, because after a timeout it may outlive
    // this call.
    std::thread([send = t.send_once, url = std::move(url), frame = std::move(*frame), end = CompletionEnd{completion}] {
      InHook guard;  // a panic while sending must not report itself
      try {
        send(url, frame, kSendLimit);
      } catch (...) {
      }
    }).detach();
  } catch (...) {
    return;  // no thread: nothing to wait for
  }
  std::unique_lock lk(completion->mu);
  // The predicate covers a send that finished before the wait began, as well as spurious wake-ups.
  completion->cv.wait_for(lk, kSendLimit, [&] { return completion->done; });
}

}  // namespace client::crash
