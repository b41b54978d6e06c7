// A separate process for session-storage tests: stores, loads or clears through default_store,
// or signs out through the controller, and prints the outcome.
//   credential_tool store TOKEN EMAIL | load | clear | signout
#include <cstdio>
#include <string>

#include "client/auth/auth_controller.h"
#include "client/credentials/credential_store.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string cmd = argv[1];
  auto store = client::credentials::default_store();
  std::printf("backend %s\n", store->backend_name().c_str());
  if (cmd == "store" && argc == 4) {
    auto r = store->store({argv[2], argv[3]});
    std::printf("%s\n", r ? "stored" : ("error " + r.error()).c_str());
  } else if (cmd == "load") {
    auto c = store->load();
    if (c) std::printf("loaded %s %s\n", c->token.c_str(), c->email.c_str());
    else std::printf("none\n");
  } else if (cmd == "clear") {
    auto r = store->clear();
    std::printf("%s\n", r ? "cleared" : ("error " + r.error()).c_str());
  } else if (cmd == "signout") {
    client::auth::AuthController ctl;
    ctl.state.value = client::auth::AuthState::SignedIn{{"tok", "a@x", "anna", std::nullopt}};
    ctl.sign_out(*store, {});
    ctl.drain();
    std::printf("%s\n", ctl.state.is<client::auth::AuthState::SignedOut>() ? "signed out" : "still signed in");
  } else {
    return 2;
  }
  std::fflush(stdout);
  return 0;
}
