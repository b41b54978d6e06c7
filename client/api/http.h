#pragma once
// The service's HTTP client over libcurl: one blocking request per call, bodies and answers as
// text. Plain http is allowed only to this machine, so no token leaves it in clear.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/result.h"

namespace client::api {

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::optional<std::string> bearer;
  std::optional<std::string> json_body;
};

struct ClientOptions {
  std::chrono::milliseconds timeout{20000};  // 0: none
  bool keep_alive = false;                   // reuse the connection between requests
  std::chrono::seconds tcp_keep_alive_idle{0};  // 0: no keep-alive probes
};

// Where a streamed answer goes as it arrives. Returning false from any of them ends the transfer.
struct StreamSink {
  virtual ~StreamSink() = default;
  // The status, once the answer's head is in.
  virtual bool head(long status) = 0;
  virtual bool chunk(std::string_view bytes) = 0;
  // Asked at least once a second while the transfer waits.
  virtual bool keep_going() = 0;
};

// A client; keep one to reuse its connection (keep_alive), or use `request` for one call.
class HttpClient {
 public:
  explicit HttpClient(ClientOptions opts = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  // The failure text is the client's own description of the transport error.
  shared::Result<HttpResponse> send(const HttpRequest& req);
  // The answer goes to `sink` as it arrives; the result is the status, or the transport error
  // (a transfer the sink ended counts as success).
  shared::Result<long> stream(const HttpRequest& req, StreamSink& sink);

 private:
  // Sets the request up on the handle; the failure is a refused address.
  shared::Status<std::string> prepare(const HttpRequest& req, char* errbuf, void** headers);
  ClientOptions opts_;
  void* curl_ = nullptr;
};

// One request with the service's settings: the time-out (20 s), no proxy for a loopback origin.
shared::Result<HttpResponse> request(const HttpRequest& req);
// Sets libcurl up once per process. Starters of request threads call it first, so no thread is
// still setting it up while the process exits.
void init_http();

// Tests shorten the time-out of `request`; zero restores the standard one.
void set_request_timeout_for_tests(std::chrono::milliseconds t);

bool is_loopback_url(std::string_view url);
// "404 Not Found"
std::string status_text(long status);
// Every byte but ALPHA / DIGIT / "-" / "." / "_" / "~" as %XX.
std::string percent_encode(std::string_view s);

// A JSON object whose keys are written in ascending byte order.
class JsonBody {
 public:
  JsonBody& str(const std::string& k, const std::string& v);
  JsonBody& opt_str(const std::string& k, const std::optional<std::string>& v);
  JsonBody& boolean(const std::string& k, bool v);
  JsonBody& integer(const std::string& k, int64_t v);
  JsonBody& array(const std::string& k, const std::vector<JsonBody>& v);
  std::string text() const;

 private:
  std::map<std::string, std::string> raw_;  // key -> JSON text of the value
};

}  // namespace client::api
