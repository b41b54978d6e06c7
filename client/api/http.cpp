/*
 * Runs blocking HTTP requests over libcurl and builds the JSON objects they carry. Both the
 * buffered and the streamed path go through the same preparation step, which refuses an address
 * before a byte is sent, and both fail early when the libcurl handle could not be made. The
 * buffered path collects the body into a string; the streamed one hands status, bytes and idle
 * ticks to a sink that can end the transfer. An HTTP error status is an ordinary result here, and
 * only transport trouble or a refused address is a failure. One-off requests each get their own
 * client, so they share nothing but the process-wide setup and the test time-out.
 */
#include "client/api/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "shared/codec/json_writer.h"

namespace client::api {

namespace {

std::once_flag g_init;
// Zero means no override, leaving the default of ClientOptions. It is atomic so that a test can
// change it while other threads start requests.
std::atomic<int64_t> g_timeout_override_ms{0};

// Concurrent first callers wait here until the one running setup has finished, so none goes on
// with libcurl half set up.
void global_init() {
  std::call_once(g_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl takes a return value other than the byte count it passed as a write error and aborts, so
// the full count must come back.
size_t on_body(char* p, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(p, size * n);
  return size * n;
}

std::string scheme_of(std::string_view url) {
  auto c = url.find("://");
  if (c == std::string_view::npos) return {};
  std::string s(url.substr(0, c));
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

void init_http() { global_init(); }

// Decides from the text of the URL alone and resolves no names: a host name other than localhost
// gives false even if it points at this machine. A URL that libcurl cannot parse gives false too,
// so prepare then refuses plain http for it.
bool is_loopback_url(std::string_view url) {
  global_init();
  CURLU* u = curl_url();
  if (!u) return false;
  std::string text(url);
  bool answer = false;
  char* host = nullptr;
  if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
    std::string h(host);
    curl_free(host);
    std::string lower = h;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == "localhost") {
      answer = true;
    } else {
      // libcurl returns an IPv6 host in its brackets, which inet_pton does not accept: "[::1]"
      // becomes "::1".
      size_t b = 0, e = h.size();
      while (b < e && h[b] == '[') ++b;
      while (e > b && h[e - 1] == ']') --e;
      std::string ip = h.substr(b, e - b);
      in_addr a4{};
      in6_addr a6{};
      if (inet_pton(AF_INET, ip.c_str(), &a4) == 1) answer = (ntohl(a4.s_addr) >> 24) == 127;
      else if (inet_pton(AF_INET6, ip.c_str(), &a6) == 1) answer = std::memcmp(&a6, &in6addr_loopback, sizeof a6) == 0;
    }
  }
  curl_url_cleanup(u);
  return answer;
}

std::string status_text(long status) {
  const char* reason = "";
  switch (status) {
    case 100: reason = "Continue"; break;
    case 101: reason = "Switching Protocols"; break;
    case 200: reason = "OK"; break;
    case 201: reason = "Created"; break;
    case 202: reason = "Accepted"; break;
    case 204: reason = "No Content"; break;
    case 301: reason = "Moved Permanently"; break;
    case 302: reason = "Found"; break;
    case 303: reason = "See Other"; break;
    case 304: reason = "Not Modified"; break;
    case 307: reason = "Temporary Redirect"; break;
    case 308: reason = "Permanent Redirect"; break;
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 402: reason = "Payment Required"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 406: reason = "Not Acceptable"; break;
    case 408: reason = "Request Timeout"; break;
    case 409: reason = "Conflict"; break;
    case 410: reason = "Gone"; break;
    case 411: reason = "Length Required"; break;
    case 412: reason = "Precondition Failed"; break;
    case 413: reason = "Payload Too Large"; break;
    case 415: reason = "Unsupported Media Type"; break;
    case 418: reason = "I'm a teapot"; break;
    case 422: reason = "Unprocessable Entity"; break;
    case 425: reason = "Too Early"; break;
    case 426: reason = "Upgrade Required"; break;
    case 428: reason = "Precondition Required"; break;
    case 429: reason = "Too Many Requests"; break;
    case 431: reason = "Request Header Fields Too Large"; break;
    case 451: reason = "Unavailable For Legal Reasons"; break;
    case 500: reason = "Internal Server Error"; break;
    case 501: reason = "Not Implemented"; break;
    case 502: reason = "Bad Gateway"; break;
    case 503: reason = "Service Unavailable"; break;
    case 504: reason = "Gateway Timeout"; break;
    case 505: reason = "HTTP Version Not Supported"; break;
    default: break;
  }
  // A code without an entry above stays a bare number, so 599 gives "599" with no trailing space.
  std::string s = std::to_string(status);
  if (*reason) s += std::string(" ") + reason;
  return s;
}

std::string percent_encode(std::string_view s) {
  static const char* hexd = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative char would break both isalnum and the table index. "/"
  // is 0x2F, so its halves 2 and 15 give "%2F"; a multi-byte UTF-8 character becomes one escape
  // per byte.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hexd[c >> 4]);
      out.push_back(hexd[c & 15]);
    }
  }
  return out;
}

HttpClient::HttpClient(ClientOptions opts) : opts_(opts) {
  global_init();
  curl_ = curl_easy_init();
}

HttpClient::~HttpClient() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

// The caller must have checked that curl_ is not null. On success the header list belongs to the
// caller, who frees it after the transfer; a refusal returns before the list is started, so there
// is nothing to free.
shared::Status<std::string> HttpClient::prepare(const HttpRequest& req, char* errbuf, void** header_list) {
  CURL* c = static_cast<CURL*>(curl_);
  std::string scheme = scheme_of(req.url);
  bool loopback = is_loopback_url(req.url);
  // No token travels in clear beyond this machine.
  if (scheme != "https" && !(scheme == "http" && loopback))
    return shared::fail(scheme == "http" ? "plain http is refused for a host other than this machine"
                                         : "unsupported address: " + req.url);
  // With keep_alive the options of the previous request stay on the handle. The per-request
  // settings below are therefore written each time, with null where the default is wanted.
  if (!opts_.keep_alive) curl_easy_reset(c);
  curl_slist* headers = nullptr;
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  // Keeps "/../" and "/./" in the path as written, where libcurl would otherwise collapse them.
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Stops libcurl from using signals for its time-outs, which is unsuitable in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Covers the whole transfer, not just connecting, so a long-lived stream needs zero here.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(opts_.timeout.count()));
  if (opts_.tcp_keep_alive_idle.count() > 0) {
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPIDLE, static_cast<long>(opts_.tcp_keep_alive_idle.count()));
    curl_easy_setopt(c, CURLOPT_TCP_KEEPINTVL, 15L);
  }
  // "*" bypasses every proxy, so a request to this machine cannot be sent out through one set in
  // the environment.
  curl_easy_setopt(c, CURLOPT_NOPROXY, loopback ? "*" : nullptr);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method == "GET" ? nullptr : req.method.c_str());
  // Clears a POST left over from an earlier request on a kept handle. It has to come before the
  // body options, since setting POSTFIELDS switches the handle to POST again.
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  if (req.json_body) {
    // libcurl keeps this pointer without copying the bytes, so the request must stay alive and
    // unchanged until the transfer ends. The explicit size lets the body contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.json_body->c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(req.json_body->size()));
    headers = curl_slist_append(headers, "Content-Type: application/json");
  } else if (req.method == "POST") {
    // A POST without a body still needs an empty one set, or the request would go out as a GET
    // under another name, with no zero length stated.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L);
  }
  if (req.bearer) headers = curl_slist_append(headers, ("Authorization: Bearer " + *req.bearer).c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  *header_list = headers;
  return {};
}

shared::Result<HttpResponse> HttpClient::send(const HttpRequest& req) {
  CURL* c = static_cast<CURL*>(curl_);
  if (!c) return shared::fail("the HTTP client could not be created");
  char errbuf[CURL_ERROR_SIZE] = {0};
  void* headers = nullptr;
  if (auto ok = prepare(req, errbuf, &headers); !ok) return shared::fail(std::move(ok.error()));
  std::string body;
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // The handle outlives this call and would keep pointing at the freed list, so the list is
  // detached first.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(static_cast<curl_slist*>(headers));
  // The error buffer usually holds more detail than the generic text for the code, but libcurl may
  // leave it empty.
  if (rc != CURLE_OK) return shared::fail(errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc)));
  return HttpResponse{status, std::move(body)};
}

namespace {

// Shared by the three callbacks below during one transfer. ended_by_sink separates an abort the
// sink asked for from a real transport error, as libcurl reports both as failures.
struct StreamState {
  CURL* curl;
  StreamSink* sink;
  bool head_seen = false;
  bool ended_by_sink = false;
};

// Passes the status to the sink at most once, whichever callback gets here first, so the sink has
// it before any body bytes.
bool see_head(StreamState& s) {
  if (s.head_seen) return true;
  s.head_seen = true;
  long status = 0;
  curl_easy_getinfo(s.curl, CURLINFO_RESPONSE_CODE, &status);
  if (s.sink->head(status)) return true;
  s.ended_by_sink = true;
  return false;
}

size_t on_stream_header(char* p, size_t size, size_t n, void* user) {
  auto& s = *static_cast<StreamState*>(user);
  const std::string_view line(p, size * n);
  // The blank line ends the head (of the final answer: an interim 1xx head is followed by another).
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(s.curl, CURLINFO_RESPONSE_CODE, &status);
    // After a 100 Continue the blank line arrives with status 100 and is skipped; the one ending
    // the following 200 head reports it. Returning 0 for a non-empty line aborts the transfer.
    if (status >= 200 && !see_head(s)) return 0;
  }
  return size * n;
}

size_t on_stream_body(char* p, size_t size, size_t n, void* user) {
  auto& s = *static_cast<StreamState*>(user);
  if (!see_head(s)) return 0;
  if (s.sink->chunk(std::string_view(p, size * n))) return size * n;
  s.ended_by_sink = true;
  return 0;
}

// Here the convention is reversed: zero continues and a nonzero value aborts.
int on_stream_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& s = *static_cast<StreamState*>(user);
  if (s.sink->keep_going()) return 0;
  s.ended_by_sink = true;
  return 1;
}

}  // namespace

// The sink runs on the calling thread, inside curl_easy_perform. The status is 0 if the sink ends
// the transfer before an answer arrives.
shared::Result<long> HttpClient::stream(const HttpRequest& req, StreamSink& sink) {
  CURL* c = static_cast<CURL*>(curl_);
  if (!c) return shared::fail("the HTTP client could not be created");
  char errbuf[CURL_ERROR_SIZE] = {0};
  void* headers = nullptr;
  if (auto ok = prepare(req, errbuf, &headers); !ok) return shared::fail(std::move(ok.error()));
  StreamState st{c, &sink};
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_stream_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &st);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_stream_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &st);
  // The progress callback runs about once a second even while nothing arrives.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_stream_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &st);
  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, nullptr);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
  curl_slist_free_all(static_cast<curl_slist*>(headers));
  if (rc == CURLE_OK && !st.head_seen) see_head(st);  // an answer without a body
  if (rc != CURLE_OK && !st.ended_by_sink)
    return shared::fail(errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc)));
  return status;
}

void set_request_timeout_for_tests(std::chrono::milliseconds t) { g_timeout_override_ms.store(t.count()); }

shared::Result<HttpResponse> request(const HttpRequest& req) {
  ClientOptions o;
  if (auto t = g_timeout_override_ms.load(); t > 0) o.timeout = std::chrono::milliseconds(t);
  HttpClient client(o);
  return client.send(req);
}

// Values are stored as finished JSON text, so text() copies them unescaped. Setting a key again
// replaces its value.
JsonBody& JsonBody::str(const std::string& k, const std::string& v) {
  std::string out;
  shared::codec::JsonWriter w(out, false);
  w.string(v);
  raw_[k] = out;
  return *this;
}
// An absent value still writes the key, with null.
JsonBody& JsonBody::opt_str(const std::string& k, const std::optional<std::string>& v) {
  if (v) return str(k, *v);
  raw_[k] = "null";
  return *this;
}
JsonBody& JsonBody::boolean(const std::string& k, bool v) {
  raw_[k] = v ? "true" : "false";
  return *this;
}
JsonBody& JsonBody::integer(const std::string& k, int64_t v) {
  raw_[k] = std::to_string(v);
  return *this;
}
// Renders the elements now, so later changes to them do not show. Two objects give
// [{"a":1},{"b":2}], and an empty vector gives [].
JsonBody& JsonBody::array(const std::string& k, const std::vector<JsonBody>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v[i].text();
  raw_[k] = s + "]";
  return *this;
}
std::string JsonBody::text() const {
  std::string out = "{";
  bool first = true;
  for (const auto& [k, v] : raw_) {
    if (!first) out += ",";
    first = false;
    std::string key;
    shared::codec::JsonWriter w(key, false);
    w.string(k);
    out += key + ":" + v;
  }
  return out + "}";
}

}  // namespace client::api
