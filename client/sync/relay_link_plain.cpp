// The ws:// link: Beast's WebSocket stream over a plain TCP stream.
#include "client/sync/relay_link_beast.h"

namespace client::sync::link {

namespace {

using namespace detail;
using tcp = asio::ip::tcp;

// Speaks WebSocket straight over TCP. A caller finishes open first, which connects and then shakes
// hands; after that each message call passes ws_ to the shared template steps, and reads reuse one
// buffer.
class PlainLink final : public WsLink {
 public:
  explicit PlainLink(asio::io_context& ioc) : ws_(ioc) {}

  asio::awaitable<void> open(const Endpoints& found, const WsUrl& url, const LinkOptions& o) override {
    co_await beast::get_lowest_layer(ws_).async_connect(found, asio::use_awaitable);
    // Set after the connect, since the connect is what opens the socket the option applies to.
    if (o.no_delay) beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true));
    co_await handshake(ws_, url, o);
  }
  asio::awaitable<error_code> write(std::span<const uint8_t> bytes) override { return write_message(ws_, bytes); }
  asio::awaitable<error_code> ping() override { return detail::ping(ws_); }
  asio::awaitable<error_code> read(Received& out) override { return read_message(ws_, buffer_, out); }
  asio::awaitable<void> close() override { return detail::close(ws_); }
  void drop() noexcept override { detail::drop(ws_); }

 private:
  websocket::stream<beast::tcp_stream> ws_;
  // Backs the span a read hands out; read_message empties it before filling it again.
  beast::flat_buffer buffer_;
};

}  // namespace

std::unique_ptr<WsLink> plain_link(asio::io_context& ioc) { return std::make_unique<PlainLink>(ioc); }

}  // namespace client::sync::link
