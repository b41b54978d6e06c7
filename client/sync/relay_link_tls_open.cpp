// The wss:// link's certificates, connect, handshakes and close frame.
#include <openssl/ssl.h>

#include "client/sync/relay_link_tls.h"

namespace client::sync::link {

namespace detail {

// Sets up the encrypted connection and ends it with a close frame. tls_link builds the context,
// then the stream, then names the host; open relies on all three when it connects and shakes
// hands.
TlsContext::TlsContext(const std::string& roots) : ctx(asio::ssl::context::tls_client) {
  ctx.set_verify_mode(asio::ssl::verify_peer);
  ctx.add_certificate_authority(asio::buffer(roots));
}

// As a base class the context is also destroyed after ws_, which refers to it.
TlsLink::TlsLink(asio::io_context& ioc, const std::string& roots) : TlsContext(roots), ws_(ioc, ctx) {}

bool TlsLink::name_host(const std::string& host) {
  auto& ssl = ws_.next_layer();
  // The name travels in the first handshake message, so it must be set before open.
  if (!SSL_set_tlsext_host_name(ssl.native_handle(), host.c_str())) return false;
  ssl.set_verify_callback(asio::ssl::host_name_verification(host));
  return true;
}

asio::awaitable<void> TlsLink::open(const Endpoints& found, const WsUrl& url, const LinkOptions& o) {
  co_await beast::get_lowest_layer(ws_).async_connect(found, asio::use_awaitable);
  if (o.no_delay) beast::get_lowest_layer(ws_).socket().set_option(asio::ip::tcp::no_delay(true));
  // The verify callback runs here: a certificate it rejects throws before the WebSocket request is
  // sent.
  co_await ws_.next_layer().async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
  co_await handshake(ws_, url, o);
}

asio::awaitable<void> TlsLink::close() { return detail::close(ws_); }

}  // namespace detail

std::unique_ptr<WsLink> tls_link(boost::asio::io_context& ioc, const std::string& roots, const std::string& host) {
  auto link = std::make_unique<detail::TlsLink>(ioc, roots);
  if (!link->name_host(host)) return nullptr;
  return link;
}

}  // namespace client::sync::link
