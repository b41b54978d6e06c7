/*
 * Runs the Node relay as a child process and turns the lines it prints into JSON events for a
 * test. The constructor blocks until the relay prints its port, and throws if it does not.
 * Commands go out as one JSON line each, while the waits read the output and keep the events they
 * pass in seen. Reading consumes the output, so a wait finds only events that no earlier wait has
 * read.
 */
#pragma once
// The Node test relay for one test: started on 127.0.0.1, read event by event.
#include <nlohmann/json.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/net/child_process.h"

namespace net_test {

using Json = nlohmann::json;

class RelayPeer {
 public:
  explicit RelayPeer(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{NET_NODE, NET_PEERS_DIR "/relay.mjs"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    proc_ = std::make_unique<ChildProcess>(argv);
    auto line = proc_->wait_for("port ", std::chrono::seconds(20));
    if (!line) throw std::runtime_error("relay did not start");
    port = std::stoi(line->substr(5));
  }
  std::string url(const std::string& scheme = "ws", const std::string& host = "127.0.0.1") const {
    return scheme + "://" + host + ":" + std::to_string(port) + "/ws/?p=linux&v=0.1.43";
  }
  void cmd(const Json& j) { proc_->write_line(j.dump()); }
  // The next event for which pred holds (earlier ones are kept in seen).
  std::optional<Json> wait(const std::function<bool(const Json&)>& pred,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // One deadline covers the whole call, so a stream of events that do not match cannot prolong
    // the wait.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto line = proc_->read_line(left);
      if (!line) return std::nullopt;
      if (line->rfind("event ", 0) == 0) {
        auto j = Json::parse(line->substr(6));
        seen.push_back(j);
        if (pred(j)) return j;
      } else if (line->rfind("doc ", 0) == 0) {
        last_doc = Json::parse(line->substr(4));
        // The predicate gets a stub that holds only the kind, while the caller gets the whole
        // document. Documents go to last_doc and not into seen.
        if (pred(Json{{"kind", "doc"}})) return last_doc;
      }
    }
  }
  std::optional<Json> wait_kind(const std::string& kind, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return wait([&](const Json& j) { return j["kind"] == kind; }, timeout);
  }
  std::optional<Json> wait_recv(const std::string& type, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // The kind is tested first because only received messages are known to carry a type.
    return wait([&](const Json& j) { return j["kind"] == "recv" && j["type"] == type; }, timeout);
  }
  Json doc(const std::string& room) {
    cmd({{"cmd", "doc"}, {"room", room}});
    wait([](const Json& j) { return j["kind"] == "doc"; });
    return last_doc;
  }
  void kill() { proc_->kill_now(); }
  int port = 0;
  std::vector<Json> seen;
  Json last_doc;

 private:
  std::unique_ptr<ChildProcess> proc_;
};

}  // namespace net_test
