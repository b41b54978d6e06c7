#pragma once
// A child process with pipes for tests: lines in, lines out, killed when dropped.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace net_test {

class ChildProcess {
 public:
  // env: extra variables for the child only.
  explicit ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void write_line(const std::string& line);
  void close_stdin();
  // The next line of standard output, or none when the time runs out or the output ended.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads lines until one starts with prefix; returns it.
  std::optional<std::string> wait_for(const std::string& prefix,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void kill_now();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buf_;
};

// Runs a command to the end; its standard output, or none on a non-zero exit.
std::optional<std::string> run_capture(const std::vector<std::string>& argv, const std::string& input = "");

std::string hex(const std::vector<uint8_t>& b);
std::vector<uint8_t> unhex(const std::string& s);

}  // namespace net_test
