// The wss:// link's messages: write, ping, read.
#include "client/sync/relay_link_tls.h"

namespace client::sync::link::detail {

// Carries messages over the encrypted stream once open has done both handshakes; drop closes the
// TCP socket underneath without a TLS shutdown.
asio::awaitable<error_code> TlsLink::write(std::span<const uint8_t> bytes) { return write_message(ws_, bytes); }

asio::awaitable<error_code> TlsLink::ping() { return detail::ping(ws_); }

asio::awaitable<error_code> TlsLink::read(Received& out) { return read_message(ws_, buffer_, out); }

void TlsLink::drop() noexcept { detail::drop(ws_); }

}  // namespace client::sync::link::detail
