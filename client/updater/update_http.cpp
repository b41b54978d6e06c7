/*
 * Runs two kinds of GET over libcurl, each on an easy handle of its own. fetch_manifest collects a
 * short text in memory and follows redirects; download checks the address first, follows none and
 * streams the body through to_sink into the caller's function. SinkState carries the running total
 * and the reason for a stop out of that callback, because curl itself reports just a failed write.
 * Both call global_init ahead of their handle.
 */
#include "client/updater/update_http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <mutex>

#include "client/api/http.h"
#include "client/updater/version.h"
#include "shared/codec/codec.h"
#include "shared/sys/env.h"

namespace client::updater {
namespace {

void global_init() {
  // curl_global_init has to come before the first handle, and call_once keeps two threads from
  // running it together.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns what one request needs. Curl keeps pointers to the header list and the parsed address, so
// they must live until the transfer is over.
struct Easy {
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  CURLU* url = nullptr;
  ~Easy() {
    if (headers) curl_slist_free_all(headers);
    if (url) curl_url_cleanup(url);
    if (h) curl_easy_cleanup(h);
  }
};

// An empty path is not passed on, which leaves curl's built-in setting in force.
void set_ca(CURL* h, const CaPaths& ca) {
  if (!ca.file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.file.c_str());
  if (!ca.dir.empty()) curl_easy_setopt(h, CURLOPT_CAPATH, ca.dir.c_str());
}

// Curl takes a return other than the offered size as an error and ends the transfer.
size_t to_string(char* p, size_t size, size_t n, void* data) {
  static_cast<std::string*>(data)->append(p, size * n);
  return size * n;
}

struct SinkState {
  const std::function<bool(const char*, size_t)>* sink;
  uint64_t max;
  uint64_t total = 0;
  bool too_big = false;
  bool stopped = false;
  long status = 0;
  CURL* h;
};

size_t to_sink(char* p, size_t size, size_t n, void* data) {
  auto* s = static_cast<SinkState*>(data);
  const size_t len = size * n;
  // Headers come before the body, so the status is known at the first piece; 0 stands for not
  // asked yet.
  if (s->status == 0) curl_easy_getinfo(s->h, CURLINFO_RESPONSE_CODE, &s->status);
  if (s->status < 200 || s->status > 299) return len;  // the status decides; the body is dropped
  // Counted here as well as by CURLOPT_MAXFILESIZE_LARGE, because a server may not announce the
  // size. The piece that would pass the limit is not handed on.
  if (s->total + len > s->max) {
    s->too_big = true;
    return 0;
  }
  s->total += len;
  if (!(*s->sink)(p, len)) {
    s->stopped = true;
    return 0;
  }
  return len;
}

}  // namespace

CaPaths ca_paths_from_env() {
  CaPaths ca;
  auto f = shared::sys::env_var("SSL_CERT_FILE");
  auto d = shared::sys::env_var("SSL_CERT_DIR");
  // One variable is enough to set both system paths aside: with SSL_CERT_DIR alone, file stays
  // empty.
  if (f || d) {
    ca.file = f.value_or("");
    ca.dir = d.value_or("");
  } else {
    ca.file = "/etc/ssl/certs/ca-certificates.crt";
    ca.dir = "/etc/ssl/certs";
  }
  return ca;
}

shared::Result<std::string> fetch_manifest(const std::string& address) {
  global_init();
  Easy e;
  if (!e.h) return shared::fail("could not start an HTTP request");
  std::string body;
  char err[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(e.h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(e.h, CURLOPT_ERRORBUFFER, err);
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(e.h, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e.h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e.h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e.h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(1 << 20));
  set_ca(e.h, ca_paths_from_env());
  e.headers = curl_slist_append(e.headers, fmt::format("X-Vemu-Platform: {}", kPlatform).c_str());
  e.headers = curl_slist_append(e.headers, fmt::format("X-Vemu-Version: {}", kClientVersion).c_str());
  curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);
  curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, to_string);
  curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(e.h);
  // The buffer holds curl's detailed text and may be empty, so the general text for the code
  // stands in.
  if (rc != CURLE_OK) return shared::fail(err[0] ? std::string(err) : std::string(curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299)
    return shared::fail(fmt::format("Update server returned HTTP status {}", api::status_text(status)));
  if (!shared::codec::valid_utf8(body)) return shared::fail("the answer is not text");
  return body;
}

shared::Result<uint64_t> download(const std::string& address, const DownloadLimits& limits, const CaPaths& ca,
                                  const std::function<bool(const char*, size_t)>& sink) {
  global_init();
  const auto host = https_host(address);
  if (!host || !is_clean_address(address)) return shared::fail("UpdateError: the address is not a plain HTTPS address");
  Easy e;
  if (!e.h) return shared::fail("NetworkError: could not start an HTTP request");
  // curl's own reading of the address must name the host that was checked.
  e.url = curl_url();
  if (!e.url || curl_url_set(e.url, CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
    return shared::fail("UpdateError: the address does not parse");
  char* scheme = nullptr;
  char* h = nullptr;
  const bool parts_ok = curl_url_get(e.url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                        curl_url_get(e.url, CURLUPART_HOST, &h, 0) == CURLUE_OK;
  // Copied before curl_free; a part that was not read is null and becomes an empty string.
  std::string got_scheme = scheme ? scheme : "", got_host = h ? h : "";
  curl_free(scheme);
  curl_free(h);
  for (char& c : got_host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!parts_ok || got_scheme != "https" || got_host != *host)
    return shared::fail("UpdateError: the address names another host than the one checked");

  char err[CURL_ERROR_SIZE] = {0};
  SinkState st{&sink, limits.max_bytes};
  st.h = e.h;
  curl_easy_setopt(e.h, CURLOPT_CURLU, e.url);
  curl_easy_setopt(e.h, CURLOPT_ERRORBUFFER, err);
  curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count() * 1000));
  curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
  curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
  curl_easy_setopt(e.h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  // Curl copies string options, so the temporary may go at once.
  curl_easy_setopt(e.h, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  set_ca(e.h, ca);
  curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, to_sink);
  curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &st);
  const CURLcode rc = curl_easy_perform(e.h);
  long status = 0;
  curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &status);
  // The status is judged before rc so that a refusal is reported as such; 0 means no response
  // came, and rc explains that below.
  if (status != 0 && (status < 200 || status > 299))
    return shared::fail(fmt::format("UpdateError: Download request failed with status: {}", status));
  if (st.too_big || rc == CURLE_FILESIZE_EXCEEDED)
    return shared::fail(fmt::format("UpdateError: the download is larger than {} bytes", limits.max_bytes));
  // A sink that returned false also makes rc a write error, so this test has to come before the
  // general one.
  if (st.stopped) return shared::fail("IoError: the download could not be written");
  if (rc != CURLE_OK)
    return shared::fail("NetworkError: " + (err[0] ? std::string(err) : std::string(curl_easy_strerror(rc))));
  return st.total;
}

}  // namespace client::updater
