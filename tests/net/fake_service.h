#pragma once
// The Node fake service for one test binary: started once, scripted per test.
#include <nlohmann/json.hpp>
#include <memory>
#include <string>

#include "tests/net/child_process.h"

namespace net_test {

class FakeService {
 public:
  FakeService() : proc_({NET_NODE, NET_PEERS_DIR "/fake_service.mjs"}) {
    auto line = proc_.wait_for("port ");
    if (!line) throw std::runtime_error("fake service did not start");
    port = std::stoi(line->substr(5));
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
  void answer(const std::string& method, const std::string& path, int status, const std::string& body,
              int delay_ms = 0) {
    proc_.write_line(nlohmann::json{{"cmd", "answer"}, {"method", method}, {"path", path}, {"status", status},
                                    {"body", body}, {"delay_ms", delay_ms}}
                         .dump());
  }
  // An answer only for requests whose body holds `body_part`.
  void answer_when(const std::string& method, const std::string& path, const std::string& body_part, int status,
                   const std::string& body) {
    proc_.write_line(nlohmann::json{{"cmd", "answer"}, {"method", method}, {"path", path}, {"status", status},
                                    {"body", body}, {"body_contains", body_part}}
                         .dump());
  }
  // The invitation stream: its status from now on, a chunk to every open stream, or their end.
  void stream_status(int status) { proc_.write_line(nlohmann::json{{"cmd", "stream"}, {"status", status}}.dump()); }
  void push(const std::string& chunk) { proc_.write_line(nlohmann::json{{"cmd", "push"}, {"chunk", chunk}}.dump()); }
  void end_streams() { proc_.write_line(R"({"cmd":"end_streams"})"); }
  // How the desktop sign-in page answers (see fake_service.mjs).
  void desktop_mode(const std::string& mode) {
    proc_.write_line(nlohmann::json{{"cmd", "desktop"}, {"mode", mode}}.dump());
    (void)requests();  // a round trip: the mode holds before the next request
  }
  void clear() { proc_.write_line(R"({"cmd":"clear"})"); }
  nlohmann::json requests() {
    proc_.write_line(R"({"cmd":"requests"})");
    auto line = proc_.wait_for("requests ");
    if (!line) throw std::runtime_error("no answer from the fake service");
    return nlohmann::json::parse(line->substr(9));
  }
  int port = 0;

 private:
  ChildProcess proc_;
};

}  // namespace net_test
