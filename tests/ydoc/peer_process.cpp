/*
 * Starts a child program with its stdin and stdout joined to two pipes and talks to it in turns,
 * one line out and one line back. Bytes that arrive after the newline stay in a buffer for the
 * next question. One such child, running the Node driver, is started on first use and shared by
 * all callers, so its state carries over from one test to the next.
 */
#include "tests/ydoc/peer_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace ydoc_test {

PeerProcess::PeerProcess(const std::vector<std::string>& argv) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[0]);
    // The child must drop its copy of the write end, or it would never see end of input on its
    // stdin.
    close(to_child[1]);
    close(from_child[0]);
    close(from_child[1]);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  // With the signal ignored, writing to a dead child makes write fail, so ask can throw instead of
  // the whole test process being killed.
  signal(SIGPIPE, SIG_IGN);
}

PeerProcess::~PeerProcess() {
  // The pipes are closed before the wait: a child that reads until end of input stops only then,
  // and waiting first could hang.
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

std::string PeerProcess::ask(const std::string& line) {
  std::string msg = line + "\n";
  for (std::size_t off = 0; off < msg.size();) {
    ssize_t n = write(in_, msg.data() + off, msg.size() - off);
    if (n <= 0) throw std::runtime_error("peer gone");
    off += static_cast<std::size_t>(n);
  }
  while (true) {
    auto nl = buf_.find('\n');
    if (nl != std::string::npos) {
      std::string ans = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      return ans;
    }
    char tmp[65536];
    ssize_t n = read(out_, tmp, sizeof tmp);
    if (n <= 0) throw std::runtime_error("peer gone");
    buf_.append(tmp, static_cast<std::size_t>(n));
  }
}

PeerProcess& node_peer() {
  static PeerProcess p({YDOC_NODE, YDOC_NODE_DRIVER});
  return p;
}

}  // namespace ydoc_test
