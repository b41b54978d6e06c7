#pragma once
// The steps every link takes on its Beast stream, read only by the files that define the links.
#include <utility>  // before Asio 1.74 with g++ 12

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "client/sync/relay_link.h"

namespace client::sync::link::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;

// Connected: the options, then the WebSocket handshake (the standard one, no agent header).
template <class Ws>
asio::awaitable<void> handshake(Ws& ws, const WsUrl& url, const LinkOptions& o) {
  if (o.max_message) ws.read_message_max(o.max_message);
  if (o.write_buffer) ws.write_buffer_bytes(o.write_buffer);
  ws.binary(true);
  ws.auto_fragment(false);  // one message, one frame
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& req) { req.erase(beast::http::field::user_agent); }));
  co_await ws.async_handshake(url.host_header, url.target, asio::use_awaitable);
}

template <class Ws>
asio::awaitable<error_code> write_message(Ws& ws, std::span<const uint8_t> bytes) {
  error_code ec;
  co_await ws.async_write(asio::buffer(bytes.data(), bytes.size()), asio::redirect_error(asio::use_awaitable, ec));
  co_return ec;
}

template <class Ws>
asio::awaitable<error_code> ping(Ws& ws) {
  error_code ec;
  co_await ws.async_ping({}, asio::redirect_error(asio::use_awaitable, ec));
  co_return ec;
}

template <class Ws>
asio::awaitable<error_code> read_message(Ws& ws, beast::flat_buffer& buffer, Received& out) {
  buffer.consume(buffer.size());
  error_code ec;
  co_await ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
  auto data = buffer.cdata();
  out.binary = ws.got_binary();
  out.data = {static_cast<const uint8_t*>(data.data()), data.size()};
  co_return ec;
}

template <class Ws>
asio::awaitable<void> close(Ws& ws) {
  co_await ws.async_close(websocket::close_reason{}, asio::use_awaitable);  // no status, no reason
}

template <class Ws>
void drop(Ws& ws) noexcept {
  error_code ignored;
  beast::get_lowest_layer(ws).socket().close(ignored);
}

}  // namespace client::sync::link::detail
