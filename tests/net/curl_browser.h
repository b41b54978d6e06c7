#pragma once
// A scripted browser: fetches the sign-in page on its own thread and follows the redirect to the
// loopback callback.
#include <curl/curl.h>

#include <optional>
#include <string>
#include <thread>

namespace net_test {

inline std::optional<std::string> curl_browser(const std::string& url) {
  std::thread([url] {
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    curl_easy_perform(c);
    curl_easy_cleanup(c);
  }).detach();
  return std::nullopt;
}

}  // namespace net_test
