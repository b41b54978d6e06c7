#pragma once
// Failures the application reports while it goes on: one CrashReport as the hello of a
// short-lived relay connection, one attempt, never shown in the window.
#include <functional>
#include <string>

#include "shared/messages/messages.h"

namespace client::crash {

// Starts a connection to `url` with `hello` and lets it go (the network thread's spawn).
using SpawnReport = std::function<void(const std::string& url, shared::messages::MessagePayload hello)>;

// The relay connection of the network layer: its ends are dropped at once, so the thread sends
// the hello in one attempt and ends.
void spawn_report_connection(const std::string& url, shared::messages::MessagePayload hello);

// Headless: prints "[crash-report suppressed] {text}" on standard error and sends nothing.
// Otherwise sends CrashReport{user_name, "linux", the sanitised text} and returns at once.
void report_crash(const std::string& text, bool headless, const std::string& user_name,
                  const SpawnReport& spawn = spawn_report_connection);

}  // namespace client::crash
