/*
 * Runs a program with its standard input and output on pipes, so that a test can talk to it line
 * by line. The constructor forks and leaves the parent one end of each pipe; write_line feeds the
 * input and close_stdin marks its end. read_line gathers output in buf_ and cuts lines from it,
 * and wait_for filters those lines. The destructor closes the pipes, then kills and reaps the
 * child.
 */
#include "tests/net/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace net_test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  int to_child[2], from_child[2];
  // Close-on-exec keeps the original pipe ends out of the new program; the dup2 copies on 0 and 1
  // lose the flag and stay. Otherwise the child would hold a write end of its own input and never
  // see it end.
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    // Runs after the fork, so the parent's environment is untouched.
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent. 127 is the shell's
    // code for a command that was not found.
    _exit(127);
  }
  // While the parent held the child's output end, reading would never report the end of output.
  close(to_child[0]);
  close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
}

ChildProcess::~ChildProcess() {
  close_stdin();
  if (out_ >= 0) close(out_);
  kill_now();
}

void ChildProcess::kill_now() {
  // After the first call pid_ is -1, and kill with -1 would signal every process it may reach.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int st;
  waitpid(pid_, &st, 0);
  pid_ = -1;
}

void ChildProcess::write_line(const std::string& line) {
  std::string s = line + "\n";
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::write(in_, s.data() + off, s.size() - off);
    if (n <= 0) throw std::runtime_error("write to child");
    off += static_cast<size_t>(n);
  }
}

void ChildProcess::close_stdin() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Buffered lines are served before the clock is checked, as one read may bring several.
    if (auto nl = buf_.find('\n'); nl != std::string::npos) {
      std::string line = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char tmp[65536];
    ssize_t n = ::read(out_, tmp, sizeof tmp);
    if (n <= 0) return std::nullopt;
    buf_.append(tmp, static_cast<size_t>(n));
  }
}

std::optional<std::string> ChildProcess::wait_for(const std::string& prefix, std::chrono::milliseconds timeout) {
  // One deadline covers all the lines, and those that do not match are dropped.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto line = read_line(left);
    if (!line) return std::nullopt;
    if (line->rfind(prefix, 0) == 0) return line;
  }
}

std::optional<std::string> run_capture(const std::vector<std::string>& argv, const std::string& input) {
  ChildProcess p(argv);
  if (!input.empty()) {
    size_t off = 0;
    while (off < input.size()) {
      // "a\nb" and "a\nb\n" both send the lines a and b, because write_line adds the line feed
      // itself.
      auto nl = input.find('\n', off);
      p.write_line(input.substr(off, nl == std::string::npos ? std::string::npos : nl - off));
      if (nl == std::string::npos) break;
      off = nl + 1;
    }
  }
  p.close_stdin();
  std::string out;
  while (auto line = p.read_line(std::chrono::seconds(60))) out += *line + "\n";
  return out;
}

std::string hex(const std::vector<uint8_t>& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    s.push_back(d[c >> 4]);
    s.push_back(d[c & 15]);
  }
  return s;
}

std::vector<uint8_t> unhex(const std::string& s) {
  std::vector<uint8_t> out;
  // Takes two digits at a time, so "0aff" gives 10 and 255; an odd last digit is ignored.
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace net_test
