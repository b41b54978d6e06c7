#pragma once
// One WebSocket connection to the relay behind a small interface, so that the Beast stream
// templates are instantiated once per stream kind, in files of their own (relay_link_plain.cpp,
// relay_link_tls_open.cpp, relay_link_tls_io.cpp): in one file they ended the build's critical path.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace client::sync::link {

struct WsUrl {
  bool tls = false;
  std::string host;  // without brackets
  std::string port;
  std::string target;  // path and query, no fragment
  std::string host_header;
};

struct LinkOptions {
  size_t max_message = 0;   // largest message read; 0 keeps the library's limit
  size_t write_buffer = 0;  // 0 keeps the library's size
  bool no_delay = false;    // TCP_NODELAY from the connect on
};

struct Received {
  bool binary = false;
  std::span<const uint8_t> data;  // valid until the next read
};

using Endpoints = boost::asio::ip::tcp::resolver::results_type;

class WsLink {
 public:
  virtual ~WsLink() = default;
  // Connects, shakes hands (TLS first for wss://) and leaves binary messages of one frame each,
  // with no agent header. Throws boost::system::system_error.
  virtual boost::asio::awaitable<void> open(const Endpoints& found, const WsUrl& url, const LinkOptions& o) = 0;
  virtual boost::asio::awaitable<boost::system::error_code> write(std::span<const uint8_t> bytes) = 0;
  virtual boost::asio::awaitable<boost::system::error_code> ping() = 0;
  // One whole message; error on a close frame, end of stream or a message over the limit.
  virtual boost::asio::awaitable<boost::system::error_code> read(Received& out) = 0;
  // A close frame with no status and no reason. Throws boost::system::system_error.
  virtual boost::asio::awaitable<void> close() = 0;
  // Closes the socket at once: a pending read or write ends with an error.
  virtual void drop() noexcept = 0;
};

std::unique_ptr<WsLink> plain_link(boost::asio::io_context& ioc);
// Peers verified against `roots` (PEM) and the host's name; null when the name cannot be sent.
std::unique_ptr<WsLink> tls_link(boost::asio::io_context& ioc, const std::string& roots, const std::string& host);

}  // namespace client::sync::link
