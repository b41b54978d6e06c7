/*
 * Asks the status service who is in which rooms, with one HTTP POST on a detached thread per poll.
 * The address comes from the environment or is derived from the relay address; the room codes go
 * out as JSON and the parsed answer goes to the sender as a map. A failed transfer or an answer of
 * the wrong shape sends nothing, so the receiver simply gets no new map.
 */
#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "client/app/room_state.h"
#include "shared/panic.h"
#include "shared/sys/env.h"

namespace client::app {

std::string default_relay_base() { return "wss://" + std::string(kServiceHost) + "/ws/"; }

std::string room_status_address_for(std::string_view base) {
  if (base.find(kServiceHost) != std::string_view::npos) return std::string(kServiceOrigin) + "/api/rooms/status";
  // The host of the relay URL: after the scheme, before any path, user part or port.
  std::string_view rest = base;
  if (auto p = rest.find("://"); p != std::string_view::npos) rest.remove_prefix(p + 3);
  // The path is cut before the user part is looked for, so an @ in the path is not mistaken for
  // one. For example, user@relay:9000/ws becomes user@relay:9000, then relay:9000, then relay.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string_view host = rest;
  // A bracketed IPv6 host contains colons itself, so it ends at the closing bracket, which is kept
  // because the new URL needs it too.
  if (!rest.empty() && rest.front() == '[') {
    host = rest.substr(0, rest.find(']') == std::string_view::npos ? rest.size() : rest.find(']') + 1);
  } else if (auto colon = rest.find(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
  }
  return "http://" + std::string(host) + ":8082/status";
}

std::string room_status_address() {
  if (auto s = shared::sys::env_var("STATUS_SERVER_URL")) return *s;
  auto base = shared::sys::env_var("CRDT_SERVER_URL");
  return room_status_address_for(base ? *base : default_relay_base());
}

std::optional<RoomStatusMap> parse_room_statuses(std::string_view body) {
  // With exceptions turned off, malformed JSON yields a discarded value, which the next check
  // turns into none.
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto it = j.find("statuses");
  if (it == j.end() || !it->is_object()) return std::nullopt;
  RoomStatusMap out;
  for (auto& [code, list] : it->items()) {
    if (!list.is_array()) continue;
    // The entry is made before any name is read, so a room with an empty array stays in the map
    // with no names, while a room whose value is not an array is left out.
    auto& names = out[code];
    for (auto& v : list)
      if (v.is_string()) names.push_back(v.get<std::string>());
  }
  return out;
}

std::string room_status_request_body(const std::vector<std::string>& codes) {
  // The replace handler puts a substitute character for invalid UTF-8 in a code, where the default
  // handler would throw.
  return nlohmann::json{{"room_codes", codes}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

bool is_loopback_address(const std::string& url) {
  std::string_view rest = url;
  if (auto p = rest.find("://"); p != std::string_view::npos) rest.remove_prefix(p + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with("[::1]")) return true;
  rest = rest.substr(0, rest.find(':'));
  return rest == "localhost" || rest.starts_with("127.");
}

size_t collect(char* data, size_t size, size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  // Returning fewer bytes than were offered makes curl abort the transfer with an error, so
  // poll_once discards the partial answer.
  if (out->size() + size * n > (4u << 20)) return 0;  // an answer this large is no status list
  out->append(data, size * n);
  return size * n;
}

void poll_once(const shared::Sender<RoomStatusMap>& tx, const std::vector<std::string>& codes) {
  const std::string url = room_status_address();
  const std::string body = room_status_request_body(codes);
  CURL* c = curl_easy_init();
  if (!c) return;
  std::string answer;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/json");
  headers = curl_slist_append(headers, "X-Vemu-Platform: linux");
  headers = curl_slist_append(headers, ("X-Vemu-Version: " + std::string(kClientVersion)).c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // curl keeps only this pointer and does not copy the text, so body must outlive the transfer.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(kStatusRequestTimeout.count()));
  // Keeps curl from using signals for time-outs, which is needed because this runs outside the
  // main thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
  if (is_loopback_address(url)) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  const CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  if (rc != CURLE_OK) return;
  if (auto map = parse_room_statuses(answer)) (void)tx.send(std::move(*map));
}

}  // namespace

void start_room_status_poll(shared::Sender<RoomStatusMap> tx, std::vector<std::string> codes) {
  // A function-local static is initialised once even under concurrent calls, so curl's global
  // set-up is finished before the first polling thread starts.
  static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)curl_ready;
  try {
    // The thread owns the sender and the codes, since it is detached and may outlast the caller.
    std::thread([tx = std::move(tx), codes = std::move(codes)] {
      shared::run_guarded([&] { poll_once(tx, codes); });
    }).detach();
  } catch (const std::system_error&) {
    shared::panic("failed to spawn thread");
  }
}

}  // namespace client::app
