#pragma once
// The process-wide crash hook: every panic becomes a sanitised report sent to the relay as one
// CrashReport message (waiting at most 3 s), then goes on to the hook installed before it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/lock.h"

namespace client::crash {

inline constexpr const char* kClientVersion = "0.1.43";
inline constexpr const char* kPlatform = "linux";
inline constexpr std::chrono::milliseconds kSendLimit{3000};

struct CrashReportFields {
  std::string user;
  std::string os;
  std::string backtrace;
};

// How a report reaches the relay. The network layer provides the real one.
struct CrashTransport {
  // The binary CrashReport message; nullopt when it cannot be encoded. Must not panic.
  std::function<std::optional<std::vector<uint8_t>>(const CrashReportFields&)> encode;
  // The relay address, computed afresh for each report.
  std::function<std::string()> address;
  // Connects, sends `frame` as one binary frame and then a close frame, and gives up once
  // `limit` has passed. Runs on the sender thread.
  using SendOnce =
      std::function<void(const std::string& url, const std::vector<uint8_t>& frame, std::chrono::milliseconds limit)>;
  SendOnce send_once;
};

// Replaces the transport (tests); the relay's one-shot connection is the default. Any thread.
void set_crash_transport(CrashTransport transport);
// The relay's message encoding and address, with `send_once` left for the connection.
CrashTransport relay_transport(CrashTransport::SendOnce send_once);

// Once per process: keeps the installed hook and installs the crash hook in its place.
void install_panic_hook();

// Stores a non-blank name as it is (untrimmed); a poisoned lock stores nothing.
void set_crash_user(const std::string& name);
// The stored name; "Anonymous" before any, or when the lock is poisoned.
std::string crash_user();
shared::Mutex<std::string>& crash_user_slot();

// Encodes and hands the report to a detached sender thread; returns once it is done or after
// about 3 s.
void send_crash_report_blocking(std::string user, std::string report);

}  // namespace client::crash
