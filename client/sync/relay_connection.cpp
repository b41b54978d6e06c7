// The connection's loop over Asio; the WebSocket streams are behind relay_link.h.
#include <utility>  // before Asio 1.74 with g++ 12

#include "client/sync/relay_connection.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>  // OPENSSL_init_ssl

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

#include "client/sync/relay_link.h"
#include "platform/embed/embed.h"
#include "shared/panic.h"
#include "shared/relay/relay_address.h"

CANTELIOR_EMBED_DECLARE(ca_bundle)

namespace client::sync {

namespace asio = boost::asio;
using asio::awaitable;
using asio::use_awaitable;
using tcp = asio::ip::tcp;
using link::LinkOptions;
using link::WsLink;
using link::WsUrl;
using namespace std::chrono_literals;

namespace {

// Network threads are never joined, so one may still open a TLS connection while the process
// exits: OpenSSL must not tear itself down at exit under it. Set before main, ahead of any other
// use of OpenSSL, which would register that teardown.
[[maybe_unused]] const bool kOpenSslOutlivesExit = OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

constexpr size_t kMaxMessage = 256u * 1024 * 1024;
constexpr size_t kWriteBuffer = 128 * 1024;
// After failed attempts the wait doubles from here up to kMaxDelay: 0.5, 1, 2, 4, 8, then 10 s
// each time, before scaled() divides it.
constexpr auto kFirstDelay = 500ms;
constexpr auto kMaxDelay = 10s;
constexpr auto kPingEvery = 30s;

// ws[s]://host[:port][/path][?query][#fragment]
std::optional<WsUrl> parse_ws_url(const std::string& url) {
  WsUrl u;
  std::string rest;
  // Six characters cover the longer scheme; the rest of the URL keeps its case, which matters in a
  // path.
  auto lower = url.substr(0, std::min<size_t>(url.size(), 6));
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("wss://", 0) == 0) {
    u.tls = true;
    rest = url.substr(6);
  } else if (lower.rfind("ws://", 0) == 0) {
    rest = url.substr(5);
  } else {
    return std::nullopt;
  }
  if (auto h = rest.find('#'); h != std::string::npos) rest.erase(h);
  size_t auth_end = rest.find_first_of("/?");
  std::string authority = rest.substr(0, auth_end);
  std::string tail = auth_end == std::string::npos ? "" : rest.substr(auth_end);
  if (tail.empty() || tail[0] == '?') tail = "/" + tail;
  if (authority.find('@') != std::string::npos || authority.empty()) return std::nullopt;
  // An IPv6 literal has colons of its own, so its port is looked for after the bracket:
  // "[::1]:8080" gives host "::1" and port "8080".
  if (authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    u.host = authority.substr(1, close - 1);
    std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      u.port = after.substr(1);
    }
  } else {
    auto colon = authority.rfind(':');
    u.host = authority.substr(0, colon);
    if (colon != std::string::npos) u.port = authority.substr(colon + 1);
  }
  if (u.host.empty()) return std::nullopt;
  if (!u.port.empty()) {
    // The length and digit tests come first so that stoi can neither throw nor overflow; "70000"
    // passes them and is refused by the range test.
    if (u.port.size() > 5 || !std::all_of(u.port.begin(), u.port.end(), ::isdigit) || std::stoi(u.port) > 65535)
      return std::nullopt;
  }
  u.host_header = authority;
  if (u.port.empty()) u.port = u.tls ? "443" : "80";
  u.target = tail;
  return u;
}

bool carries_token(const MessagePayload& hello) {
  if (auto* i = std::get_if<shared::messages::InitRoom>(&hello)) return i->auth_token.has_value();
  if (auto* j = std::get_if<shared::messages::JoinRoom>(&hello)) return j->auth_token.has_value();
  return false;
}

// A PEM given in the options replaces the embedded bundle; the two are not combined.
std::string root_certificates(const NetOptions& o) {
  if (!o.ca_pem.empty()) return o.ca_pem;
  auto b = CANTELIOR_EMBED(ca_bundle);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// One relay client, living on one network thread. run() drives ioc_, on which the reconnect loop,
// the writer and the reader take turns as coroutines, so the plain members they share need no
// lock. Other threads reach them through the queues, the handle and the waker, which posts a
// cancel of wake_. That single timer serves the reconnect wait, the ping wait and the wait for the
// reader, so each of these must test its condition again after waking.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::string url, MessagePayload hello, RepaintHandle repaint, NetOptions opts,
             shared::Receiver<MessagePayload> outgoing, shared::Sender<MessagePayload> incoming, NetHandle handle)
      : url_(std::move(url)),
        hello_(std::move(hello)),
        repaint_(std::move(repaint)),
        opts_(std::move(opts)),
        outgoing_(std::move(outgoing)),
        incoming_(std::move(incoming)),
        handle_(std::move(handle)),
        wake_(ioc_) {
    // Only a hello that opens or joins a room is repeated; with any other, loop() ends after one
    // attempt.
    reconnect_ = std::holds_alternative<shared::messages::InitRoom>(hello_) ||
                 std::holds_alternative<shared::messages::JoinRoom>(hello_);
  }

  void run() {
    // A send or the last sender's drop wakes the writer.
    outgoing_.set_waker([this] { asio::post(ioc_, [this] { wake_.cancel(); }); });
    // The waker holds a bare this and posts to ioc_, so it is cleared on every way out of run(),
    // an exception included, before the connection can be destroyed.
    struct DropWaker {
      shared::Receiver<MessagePayload>& rx;
      ~DropWaker() { rx.set_waker(nullptr); }
    } drop_waker{outgoing_};
    // An exception leaving the loop comes out of run(), to the thread's guard.
    asio::co_spawn(ioc_, loop(), [](std::exception_ptr e) {
      if (e) std::rethrow_exception(e);
    });
    ioc_.run();
  }

 private:
  template <class D>
  std::chrono::steady_clock::duration scaled(D d) const {
    // A time_scale of 10 turns the 500 ms delay into 50 ms. The scale must be above zero.
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::nano>(std::chrono::duration<double, std::nano>(d).count() / opts_.time_scale));
  }

  void repaint() const {
    if (repaint_) repaint_();
  }

  // The interface side has let go of the room: its stop flag set, or either of its queue ends gone.
  bool let_go() { return handle_.stop().load() || !incoming_.connected() || senders_gone(); }

  // Whether every sender of the outgoing queue is gone. What waits in it is taken to held_, which
  // the next session sends first.
  bool senders_gone() {
    MessagePayload m;
    while (true) {
      const auto st = outgoing_.try_recv(m);
      if (st != shared::RecvStatus::Value) return st == shared::RecvStatus::Disconnected;
      held_.push_back(std::move(m));
    }
  }

  // The next message to send: a held one first, then the queue's.
  shared::RecvStatus next_outgoing(MessagePayload& m) {
    // Held messages are older than those in the queue, so sending them first keeps the order.
    // Disconnected is not reported while something is held, so what departed senders left behind
    // is still taken up.
    if (held_.empty()) return outgoing_.try_recv(m);
    m = std::move(held_.front());
    held_.pop_front();
    return shared::RecvStatus::Value;
  }

  awaitable<void> loop() {
    std::chrono::steady_clock::duration delay = kFirstDelay;
    while (!handle_.stop().load()) {
      // A session that began resets the delay however soon it dropped; only attempts that never
      // got that far lengthen the wait.
      if (co_await attempt()) delay = kFirstDelay;
      if (!reconnect_ || let_go()) break;
      // A send or the senders' drop wakes the wait early; only a let-go ends it before its time,
      // and the ends are looked at again after it, before any new attempt.
      const auto until = std::chrono::steady_clock::now() + scaled(delay);
      // A cancelled wait ends with an error, which is received here instead of being thrown; the
      // loop condition alone decides whether to go on.
      boost::system::error_code ec;
      while (!let_go() && std::chrono::steady_clock::now() < until) {
        wake_.expires_at(until);
        co_await wake_.async_wait(asio::redirect_error(use_awaitable, ec));
      }
      if (let_go()) break;
      delay = std::min<std::chrono::steady_clock::duration>(delay * 2, kMaxDelay);
    }
  }

  // One connection attempt and, when it connects, its session. True when a session began.
  awaitable<bool> attempt() {
    auto url = parse_ws_url(url_);
    if (!url) co_return false;
    if (!url->tls && carries_token(hello_) && !is_loopback_host(url->host)) {
      if (!warned_) {
        std::fprintf(stderr, "relay: not sending a sign-in token over unencrypted ws:// to %s\n", url->host.c_str());
        warned_ = true;
      }
      co_return false;
    }
    try {
      tcp::resolver resolver(ioc_);
      auto found = co_await resolver.async_resolve(url->host, url->port, use_awaitable);
      auto ws = url->tls ? link::tls_link(ioc_, root_certificates(opts_), url->host) : link::plain_link(ioc_);
      if (!ws) co_return false;
      co_await ws->open(found, *url, LinkOptions{.max_message = kMaxMessage, .write_buffer = kWriteBuffer});
      co_return co_await session(*ws);
    } catch (const boost::system::system_error&) {
      // A failure to resolve or connect that arrives as system_error is an ordinary failed
      // attempt. Other exception types pass on through loop() to run().
      co_return false;
    }
  }

  // The hello is written before the writer starts, so it goes ahead of all queued messages. The
  // reader then runs as a coroutine of its own and the writer inline; whichever finishes first
  // sets `over` and drops the link so that the other stops too.
  awaitable<bool> session(WsLink& ws) {
    // Let go while connecting: the room never hears this member again.
    if (reconnect_ && let_go()) co_return false;
    boost::system::error_code ec;
    auto hello = shared::messages::encode(hello_);
    co_await ws.write(hello);  // result ignored

    // The flag and the counter change before the repaint, so the frame it causes can already see
    // the new session.
    handle_.connected_flag().store(true, std::memory_order_release);
    handle_.generation_counter().fetch_add(1, std::memory_order_acq_rel);
    repaint();

    // Kept in this coroutine's frame because the reader's completion handler below captures a bare
    // this.
    auto self = shared_from_this();
    auto state = std::make_shared<SessionState>();
    asio::co_spawn(ioc_, read_loop(ws, state), [this, state, &ws](std::exception_ptr e) {
      // Both flags are set before the cancel, so whichever wait it wakes finds them when it looks
      // again.
      state->reader_done = true;
      state->over = true;
      ws.drop();
      wake_.cancel();
      if (e) std::rethrow_exception(e);
    });
    co_await write_loop(ws, state);
    state->over = true;
    ws.drop();
    // The reader holds a reference to ws, which belongs to attempt()'s frame, so the session must
    // not return before the reader has finished. The hour is just a long timer for the completion
    // handler to cancel; a cancel caused by a send goes round the loop again.
    while (!state->reader_done) {
      wake_.expires_after(1h);
      co_await wake_.async_wait(asio::redirect_error(use_awaitable, ec));
    }
    handle_.connected_flag().store(false, std::memory_order_release);
    repaint();
    co_return true;
  }

  // Plain bools are enough, as reader and writer run on the same thread.
  struct SessionState {
    bool over = false;
    bool reader_done = false;
  };

  awaitable<void> write_loop(WsLink& ws, std::shared_ptr<SessionState> state) {
    boost::system::error_code ec;
    auto next_ping = std::chrono::steady_clock::now();  // the first tick is due at once
    while (!state->over) {
      MessagePayload m;
      auto st = next_outgoing(m);
      // Waiting messages go before pings: the clock is looked at only once there is nothing to
      // send.
      if (st == shared::RecvStatus::Value) {
        auto bytes = shared::messages::encode(m);
        if (co_await ws.write(bytes)) co_return;
        continue;
      }
      // All senders are gone and nothing is held, so the session ends; let_go() then also ends the
      // reconnect loop.
      if (st == shared::RecvStatus::Disconnected) co_return;
      if (std::chrono::steady_clock::now() >= next_ping) {
        if (co_await ws.ping()) co_return;
        // Counted from the due time, not from now, so late ticks do not shift the schedule. If the
        // ping due at 30 s is reached at 70 s, it and the one due at 60 s go out back to back, and
        // the next is due at 90 s.
        next_ping += scaled(kPingEvery);
        continue;
      }
      // No wake-up is lost between finding the queue empty and waiting here: the waker posts its
      // cancel to this same thread, where it can run only after this coroutine has suspended.
      wake_.expires_at(next_ping);
      co_await wake_.async_wait(asio::redirect_error(use_awaitable, ec));
    }
  }

  awaitable<void> read_loop(WsLink& ws, std::shared_ptr<SessionState> state) {
    link::Received got;
    while (!state->over) {
      if (co_await ws.read(got)) co_return;  // close frame, error, end of stream, too large
      if (!got.binary) continue;
      auto msg = shared::messages::decode(got.data);
      if (!msg) continue;  // undecodable: dropped
      // The send fails once the interface has dropped its receiving end; stopping the reader then
      // ends the session.
      if (!incoming_.send(std::move(*msg))) co_return;
      repaint();
    }
  }

  std::string url_;
  MessagePayload hello_;
  RepaintHandle repaint_;
  NetOptions opts_;
  // Declared before wake_, which is built on it and must be destroyed first.
  asio::io_context ioc_{1};
  shared::Receiver<MessagePayload> outgoing_;
  std::deque<MessagePayload> held_;  // taken from outgoing_ between sessions, in order
  shared::Sender<MessagePayload> incoming_;
  NetHandle handle_;
  asio::steady_timer wake_;
  bool reconnect_ = false;
  bool warned_ = false;
};

awaitable<void> send_once(asio::io_context& ioc, WsUrl url, const std::vector<uint8_t>& frame, NetOptions opts,
                          bool& done) {
  try {
    tcp::resolver resolver(ioc);
    auto found = co_await resolver.async_resolve(url.host, url.port, use_awaitable);
    auto ws = url.tls ? link::tls_link(ioc, root_certificates(opts), url.host) : link::plain_link(ioc);
    if (ws) {
      // The close frame follows the report at once, not after the peer's delayed acknowledgement.
      co_await ws->open(found, url, LinkOptions{.no_delay = true});
      if (!co_await ws->write(frame)) co_await ws->close();
    }
  } catch (...) {
  }
  // Reached after a failure as well, since send_frame_once waits for this flag.
  done = true;
}

}  // namespace

// Runs a private context on the calling thread until the frame is dealt with or the limit has
// passed. The caller is not told which, and failures are swallowed.
void send_frame_once(const std::string& url, const std::vector<uint8_t>& frame, std::chrono::milliseconds limit,
                     const NetOptions& opts) {
  try {
    auto parsed = parse_ws_url(url);
    if (!parsed) return;
    asio::io_context ioc{1};
    bool done = false;
    asio::co_spawn(ioc, send_once(ioc, std::move(*parsed), frame, opts, done), asio::detached);
    const auto until = std::chrono::steady_clock::now() + limit;
    // Each call runs at most one handler, so the flag and the deadline are checked between steps.
    while (!done && !ioc.stopped() && std::chrono::steady_clock::now() < until)
      ioc.run_one_until(until);
    ioc.stop();  // whatever is left is dropped with the context
  } catch (...) {
  }
}

bool is_loopback_host(const std::string& host) {
  std::string lower = host;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "localhost") return true;
  in_addr a4{};
  in6_addr a6{};
  if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
  if (inet_pton(AF_INET6, host.c_str(), &a6) == 1) return std::memcmp(&a6, &in6addr_loopback, sizeof a6) == 0;
  return false;
}

// The two channels are crossed: the caller gets the sending end of one and the receiving end of
// the other, the connection their counterparts. The thread is detached, so it is ended through the
// handle's stop flag or by dropping either returned queue end, not by a join.
NetEnds spawn_network_thread(std::string url, MessagePayload hello, RepaintHandle repaint, NetOptions opts) {
  auto [out_tx, out_rx] = shared::channel<MessagePayload>();
  auto [in_tx, in_rx] = shared::channel<MessagePayload>();
  NetHandle handle = opts.handle.value_or(NetHandle{});
  auto conn = std::make_shared<Connection>(std::move(url), std::move(hello), std::move(repaint), std::move(opts),
                                           std::move(out_rx), std::move(in_tx), handle);
  try {
    std::thread([conn]() mutable {
      shared::run_guarded([&] { conn->run(); });
      conn.reset();
    }).detach();
  } catch (const std::system_error& e) {
    shared::panic(std::string("could not start the network thread: ") + e.what());
  }
  return NetEnds{std::move(out_tx), std::move(in_rx), std::move(handle)};
}

NetEnds start_network_thread(MessagePayload hello, RepaintHandle repaint) {
  return spawn_network_thread(shared::relay::crdt_server_url(), std::move(hello), std::move(repaint));
}

NetEnds start_network_thread_to(const std::string& url, MessagePayload hello, RepaintHandle repaint) {
  return spawn_network_thread(shared::relay::tagged_server_url(url), std::move(hello), std::move(repaint));
}

}  // namespace client::sync
