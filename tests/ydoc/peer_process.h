// A child process spoken to line by line over pipes.
#pragma once

#include <string>
#include <vector>

namespace ydoc_test {

class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& argv);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  // Sends one command line and returns the one-line answer.
  std::string ask(const std::string& line);

 private:
  int pid_ = -1;
  int in_ = -1;   // child's stdin
  int out_ = -1;  // child's stdout
  std::string buf_;
};

// The yjs driver on Node.
PeerProcess& node_peer();

}  // namespace ydoc_test
