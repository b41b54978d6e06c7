#pragma once
// The wss:// link: Beast's WebSocket stream over TLS (OpenSSL) over TCP. Its setup and its
// messages are compiled apart (relay_link_tls_open.cpp, relay_link_tls_io.cpp).
#include "client/sync/relay_link_beast.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace client::sync::link::detail {

// Built before the stream, which keeps a reference to it.
struct TlsContext {
  explicit TlsContext(const std::string& roots);
  asio::ssl::context ctx;
};

class TlsLink final : private TlsContext, public WsLink {
 public:
  TlsLink(asio::io_context& ioc, const std::string& roots);
  // The name sent in the handshake and checked against the peer's certificate.
  bool name_host(const std::string& host);

  asio::awaitable<void> open(const Endpoints& found, const WsUrl& url, const LinkOptions& o) override;
  asio::awaitable<error_code> write(std::span<const uint8_t> bytes) override;
  asio::awaitable<error_code> ping() override;
  asio::awaitable<error_code> read(Received& out) override;
  asio::awaitable<void> close() override;
  void drop() noexcept override;

 private:
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
  beast::flat_buffer buffer_;
};

}  // namespace client::sync::link::detail
