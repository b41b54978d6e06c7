/*
 * Sends the text of a survivable failure as a CrashReport message, or just prints it in headless
 * mode. report_crash builds the message and leaves the connection to the spawn function it was
 * given.
 */
#include "client/crash/report_crash.h"

#include <cstdio>

#include "client/sync/relay_connection.h"
#include "shared/crash_report/crash_report.h"
#include "shared/relay/relay_address.h"

namespace client::crash {

void spawn_report_connection(const std::string& url, shared::messages::MessagePayload hello) {
  auto ends = sync::spawn_network_thread(url, std::move(hello), {});
  (void)ends;  // dropped here: the thread makes its one attempt and ends
}

void report_crash(const std::string& text, bool headless, const std::string& user_name, const SpawnReport& spawn) {
  if (headless) {
    std::fprintf(stderr, "[crash-report suppressed] %s\n", text.c_str());
    return;
  }
  shared::messages::CrashReport report{user_name, "linux", shared::crash_report::sanitize_backtrace(text)};
  // An empty spawn function is accepted; the report is then dropped.
  if (spawn) spawn(shared::relay::crdt_server_url(), shared::messages::MessagePayload{std::move(report)});
}

}  // namespace client::crash
