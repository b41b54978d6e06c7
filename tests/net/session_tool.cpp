// A separate process for the stored-session round trip: the application object with the
// desktop's default credential store signs in through a scripted browser, reports how it
// starts, or signs out, and prints the outcome.
//   session_tool sign-in | start | sign-out
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "client/actions/account_hooks.h"
#include "client/api/http.h"
#include "client/app/pdf_viewer_app.h"
#include "client/auth/auth_controller.h"
#include "tests/net/curl_browser.h"

namespace {

using namespace std::chrono_literals;

template <class F>
bool events_until(client::app::PdfViewerApp& app, F done) {
  for (int i = 0; i < 1000; ++i) {
    client::app::account_events(app);
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string cmd = argv[1];
  client::api::init_http();
  auto app = client::app::PdfViewerApp::from_parts(client::history::HistoryManager::create(),
                                                   client::credentials::default_store(), client::app::AppSession{});
  auto& auth = *app->account.auth;
  auth.browser_opener = net_test::curl_browser;
  client::app::account_events(*app);  // the bootstrap: a stored session signs in at once
  const auto who = [&] { return auth.state.identity() ? "signed in " + auth.state.identity()->email : "signed out"; };
  if (cmd == "start") {
    std::printf("%s\n", who().c_str());
  } else if (cmd == "sign-in") {
    auth.begin_sign_in("google", client::app::account_repaint(*app));
    events_until(*app, [&] { return !auth.state.is_signing_in(); });
    std::printf("%s\n", who().c_str());
  } else if (cmd == "sign-out") {
    app->account.sign_out_requested = true;
    events_until(*app, [&] { return !auth.state.identity(); });
    std::printf("%s\n", who().c_str());
  } else {
    return 2;
  }
  std::fflush(stdout);
  return 0;
}
