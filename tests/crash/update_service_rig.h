// The fake update service (Node, HTTPS on 127.0.0.1) and what its tests share: a CA and a server
// certificate made by openssl for the run, files, and child programs.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace update_test {

// Runs a program found through PATH, discards its output and waits for it. Returns its exit
// status, 127 if it could not be started, or -1 if a signal ended it, so only 0 means success.
inline int run(const std::vector<std::string>& argv) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // The pointers refer to the strings in argv, which stay alive until exec replaces the process
    // image. execvp needs the closing null pointer to find the end of the list.
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    ::execvp(a[0], a.data());
    ::_exit(127);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void write_file(const std::string& p, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes can be read by
  // another program once this returns.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes ca.pem (the CA to trust), srv.key and srv.pem (the service's, for "localhost") into `d`.
inline bool make_test_tls(const std::string& d) {
  // The order matters: the CA is made first, then the server's key and request, and the last step
  // signs that request with the CA's key.
  const std::vector<std::vector<std::string>> steps = {
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       d + "/ca.key", "-out", d + "/ca.pem", "-days", "2", "-subj", "/CN=Cantelior test CA", "-addext",
       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       d + "/srv.key", "-out", d + "/srv.csr", "-subj", "/CN=localhost"},
      {"openssl", "x509", "-req", "-in", d + "/srv.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
       "-CAcreateserial", "-out", d + "/srv.pem", "-days", "2", "-extfile", d + "/ext.cnf"},
  };
  // Must exist before the loop, because the last step reads it. The name here has to match the
  // default host in url(), or clients would refuse the certificate.
  write_file(d + "/ext.cnf", "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n");
  for (const auto& step : steps)
    if (run(step) != 0) return false;
  return true;
}

// The Node service: "port N" on its standard output, commands on its standard input.
class Service {
 public:
  Service(const std::string& key, const std::string& cert) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(ZV_NODE, ZV_NODE, ZV_UPDATE_SERVICE, key.c_str(), cert.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
    // Blocks until the service reports its port, so a constructed object is ready for requests. If
    // the service could not start, this reads an empty line and port stays 0.
    const std::string first = line();
    if (first.starts_with("port ")) port = std::stoi(first.substr(5));
  }
  // Closing the service's input comes first, since that is what tells it to end; waiting before
  // that would hang.
  ~Service() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    int st = 0;
    if (pid_ > 0) ::waitpid(pid_, &st, 0);
  }
  // Returns one line without its newline, or an empty string at end of file. It loops because
  // fgets hands over a line longer than the buffer in pieces.
  std::string line() {
    char buf[1 << 16];
    std::string s;
    while (std::fgets(buf, sizeof buf, from_)) {
      s += buf;
      if (!s.empty() && s.back() == '\n') break;
    }
    if (!s.empty()) s.pop_back();
    return s;
  }
  void command(const nlohmann::json& c) {
    // dump() without indentation escapes line breaks inside strings, so a command is always one
    // line and the added newline marks its end.
    const std::string l = c.dump() + "\n";
    std::fputs(l.c_str(), to_);
    // A stream on a pipe is fully buffered; without the flush the command would stay here while
    // the caller waits for a reply.
    std::fflush(to_);
  }
  // Waiting for "ok" ensures the answer is in place before the test makes its request. It also
  // consumes the reply, which would otherwise be read as the response to the next command.
  void answer(const std::string& path, nlohmann::json a) {
    a["cmd"] = "answer";
    a["path"] = path;
    command(a);
    EXPECT_EQ(line(), "ok");
  }
  void clear() {
    command({{"cmd", "clear"}});
    EXPECT_EQ(line(), "ok");
  }
  nlohmann::json requests() {
    command({{"cmd", "requests"}});
    // The JSON starts after a nine-character prefix; a shorter reply makes substr throw.
    return nlohmann::json::parse(line().substr(9));
  }
  // The certificate covers "localhost" only, so passing another host gives an address whose
  // certificate does not match its name.
  std::string url(const std::string& path, const char* host = "localhost") const {
    return "https://" + std::string(host) + ":" + std::to_string(port) + path;
  }
  int port = 0;

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

}  // namespace update_test
