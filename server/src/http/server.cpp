#include "http/server.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "http/error.hpp"
#include "http/transfer_coding.hpp"
#include "http/wire_request.hpp"
#include "util/log.hpp"
#include "util/memory.hpp"
#include "util/metrics.hpp"

namespace orvella::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using asio::awaitable;
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

namespace {

// Delivers pushed event blocks to one streaming connection. push() may come from any thread; the timer
// and everything else are touched on the connection's strand only.
struct StreamSink final : EventSink, std::enable_shared_from_this<StreamSink> {
  explicit StreamSink(asio::any_io_executor strand) : wake(std::move(strand)) {}

  void push(std::string block) override {
    {
      std::lock_guard lock(mu);
      // A reader that stopped reading must not make us hold its events forever.
      if (closed || ending || pendingBytes > kMaxPendingBytes) return;
      pendingBytes += block.size();
      pending.push_back(std::move(block));
    }
    asio::post(wake.get_executor(), [self = shared_from_this()] { self->wake.cancel(); });
  }

  std::string take() {
    std::lock_guard lock(mu);
    std::string out;
    for (auto& b : pending) out += b;
    pending.clear();
    pendingBytes = 0;
    return out;
  }

  void close() override {
    {
      std::lock_guard lock(mu);
      ending = true;
    }
    asio::post(wake.get_executor(), [self = shared_from_this()] { self->wake.cancel(); });
  }

  bool ended() {
    std::lock_guard lock(mu);
    return ending;
  }

  // The connection is done with it: pushes from here on go nowhere.
  void finish() {
    std::lock_guard lock(mu);
    closed = true;
  }

  static constexpr std::size_t kMaxPendingBytes = 256 * 1024;
  asio::steady_timer wake;
  std::mutex mu;
  std::vector<std::string> pending;
  std::size_t pendingBytes = 0;
  bool closed = false;
  bool ending = false;  // the source closed the stream
};

struct Connection {
  explicit Connection(tcp::socket s) : stream(std::move(s)) {}
  beast::tcp_stream stream;
  bool busy = false;                  // touched only on the connection's strand
  bool evicting = false;              // closed to make room for new connections; on the strand only
  std::shared_ptr<StreamSink> sink;   // set while the connection carries an event stream
  // Since when (steady clock ticks) the connection has been waiting for its next request; 0 while a
  // request or an event stream is in progress. Written on the strand, read by the acceptor.
  std::atomic<std::int64_t> idleSince{0};
};

// A large body's share of the budget, given back when the request is done with.
class BodyTicket {
 public:
  BodyTicket() = default;
  BodyTicket(std::function<void(std::size_t)> giveBack, std::size_t bytes) : giveBack_(std::move(giveBack)), bytes_(bytes) {}
  BodyTicket(BodyTicket&& o) noexcept : giveBack_(std::move(o.giveBack_)), bytes_(std::exchange(o.bytes_, 0)) {}
  BodyTicket& operator=(BodyTicket&& o) noexcept {
    std::swap(giveBack_, o.giveBack_);
    std::swap(bytes_, o.bytes_);
    return *this;
  }
  ~BodyTicket() {
    if (bytes_) giveBack_(bytes_);
  }

 private:
  std::function<void(std::size_t)> giveBack_;
  std::size_t bytes_ = 0;
};

// A request the peer got wrong (worth a 400), as opposed to a socket that closed or timed out.
bool isProtocolError(const boost::system::error_code& ec) {
  static const auto& category = bhttp::make_error_code(bhttp::error::end_of_stream).category();
  return ec.category() == category && ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message;
}

bhttp::response<bhttp::string_body> toWire(Response&& res, unsigned version, bool keepAlive) {
  bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(res.status), version};
  for (auto& [k, v] : res.headers) out.insert(k, v);
  if (out.find(bhttp::field::cache_control) == out.end()) out.set(bhttp::field::cache_control, "no-store");
  out.body() = std::move(res.body);
  out.keep_alive(keepAlive);
  out.prepare_payload();
  return out;
}

}  // namespace

struct Server::Impl {
  Impl(ServerOptions o, Application& a)
      : opt(std::move(o)),
        app(a),
        ioc(opt.ioThreads),
        workers(static_cast<std::size_t>(opt.workerThreads)),
        outbound(static_cast<std::size_t>(opt.outboundThreads)),
        acceptor(ioc),
        acceptStrand(asio::make_strand(ioc)),
        acceptPause(acceptStrand),
        roomSignal(acceptStrand),
        signals(ioc, SIGINT, SIGTERM),
        shutdownTimer(ioc) {
    tcp::endpoint ep{asio::ip::make_address(opt.address), opt.port};
    acceptor.open(ep.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen(asio::socket_base::max_listen_connections);
  }

  ServerOptions opt;
  Application& app;
  asio::io_context ioc;
  asio::thread_pool workers;
  asio::thread_pool outbound;
  tcp::acceptor acceptor;
  // The accept loop and its two timers live on this strand; other threads reach them by posting to it.
  asio::strand<asio::io_context::executor_type> acceptStrand;
  asio::steady_timer acceptPause;
  asio::steady_timer roomSignal;
  asio::signal_set signals;
  asio::steady_timer shutdownTimer;
  std::atomic<bool> stopping{false};
  std::mutex mu;
  std::set<std::shared_ptr<Connection>> connections;
  std::size_t evictionsPending = 0;  // under mu
  std::size_t largeBodyBytes = 0;    // under mu: taken from opt.largeBodyBudget

  awaitable<void> listen() {
    std::chrono::milliseconds pause{0};
    for (;;) {
      co_await waitForRoom();
      if (stopping) co_return;
      auto [ec, sock] = co_await acceptor.async_accept(asio::make_strand(ioc), tuple_awaitable);
      if (ec) {
        if (stopping || ec == asio::error::operation_aborted) co_return;
        // A client that left before we took its connection says nothing about us.
        if (ec == asio::error::connection_aborted) continue;
        // Out of descriptors or memory, the connection stays queued and the next try fails at once; so wait,
        // longer each time, for something to be freed instead of spinning on it.
        pause = std::clamp(pause * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
        log::warn("accept failed: " + ec.message() + "; pausing new connections");
        acceptPause.expires_after(pause);
        co_await acceptPause.async_wait(tuple_awaitable);
        continue;
      }
      pause = std::chrono::milliseconds(0);
      sock.set_option(tcp::no_delay(true), ec);
      auto conn = std::make_shared<Connection>(std::move(sock));
      {
        std::lock_guard lock(mu);
        connections.insert(conn);
      }
      asio::co_spawn(conn->stream.get_executor(), session(conn), asio::detached);
    }
  }

  // At the cap, the longest-idle keep-alive connections are asked to close: idle sockets are what a flood of
  // connections is made of, and a client between requests simply reconnects, whereas waiting for them to
  // time out would leave a health check or a user queued for a minute. Connections in the middle of a
  // request and event streams are never picked; only when nothing is idle does accepting wait.
  awaitable<void> waitForRoom() {
    for (;;) {
      std::vector<std::shared_ptr<Connection>> victims;
      {
        std::lock_guard lock(mu);
        if (stopping || connections.size() < opt.maxConnections) co_return;
        // A batch per scan keeps the scan's cost per accepted connection small under a flood.
        if (evictionsPending == 0) victims = longestIdle(std::max<std::size_t>(1, opt.maxConnections / 64));
        evictionsPending += victims.size();
      }
      for (auto& v : victims) asio::post(v->stream.get_executor(), [this, v] { evict(*v); });
      // A closing connection wakes us. Nothing tells us when a busy connection turns idle, though, so with
      // nothing to close we look again shortly.
      roomSignal.expires_after(victims.empty() ? std::chrono::milliseconds(50) : std::chrono::milliseconds(1000));
      co_await roomSignal.async_wait(tuple_awaitable);
    }
  }

  // Under mu.
  std::vector<std::shared_ptr<Connection>> longestIdle(std::size_t count) {
    std::vector<std::pair<std::int64_t, const std::shared_ptr<Connection>*>> idle;
    for (const auto& c : connections)
      if (auto since = c->idleSince.load(std::memory_order_relaxed); since != 0) idle.emplace_back(since, &c);
    count = std::min(count, idle.size());
    std::partial_sort(idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(count), idle.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::shared_ptr<Connection>> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(*idle[i].second);
    return out;
  }

  // On the connection's strand. A connection that started a request meanwhile is spared.
  void evict(Connection& c) {
    if (c.idleSince.load(std::memory_order_relaxed) == 0) {
      settleEviction();
      return;
    }
    c.evicting = true;
    boost::system::error_code ignored;
    c.stream.socket().cancel(ignored);
  }

  void settleEviction() {
    {
      std::lock_guard lock(mu);
      --evictionsPending;
    }
    wakeAcceptor();
  }

  void wakeAcceptor() {
    asio::post(acceptStrand, [this] { roomSignal.cancel(); });
  }

  awaitable<void> writeResponse(Connection& c, Response&& res, unsigned version, bool keepAlive, bool headOnly) {
    auto wire = toWire(std::move(res), version, keepAlive);
    bhttp::response_serializer<bhttp::string_body> sr{wire};
    if (headOnly)
      co_await bhttp::async_write_header(c.stream, sr, tuple_awaitable);
    else
      co_await bhttp::async_write(c.stream, sr, tuple_awaitable);
  }

  // Closing with unread bytes makes the kernel reset the connection, and the client may then never see our
  // answer; so after refusing a body we stop sending and swallow what is still coming, briefly.
  awaitable<void> drain(Connection& c) {
    boost::system::error_code ec;
    c.stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    c.stream.expires_after(std::chrono::seconds(2));
    std::array<char, 16384> sink;
    std::size_t total = 0;
    while (total < 64u * 1024 * 1024) {
      auto [rec, n] = co_await c.stream.async_read_some(asio::buffer(sink), tuple_awaitable);
      if (rec) break;
      total += n;
    }
  }

  // A server-sent event stream: the header, then every pushed block as it comes, and a ping whenever the
  // line has been quiet for 20 s (readers drop a connection after 60 s of silence). A failed write means
  // the client left.
  awaitable<void> streamEvents(Connection& c, Response&& res, unsigned version) {
    bhttp::response<bhttp::empty_body> head{static_cast<bhttp::status>(res.status), version};
    for (auto& [k, v] : res.headers) head.insert(k, v);
    head.set(bhttp::field::content_type, "text/event-stream");
    head.set(bhttp::field::cache_control, "no-store");
    head.set("X-Accel-Buffering", "no");
    head.keep_alive(false);
    head.chunked(true);
    bhttp::response_serializer<bhttp::empty_body> sr{head};
    c.stream.expires_after(opt.requestTimeout);
    auto [hec, hn] = co_await bhttp::async_write_header(c.stream, sr, tuple_awaitable);
    if (hec) co_return;
    auto sink = std::make_shared<StreamSink>(c.stream.get_executor());
    c.sink = sink;
    c.busy = false;  // shutdown may end it at once
    res.events->attach(sink);
    auto& openStreams = metrics::instruments().openEventStreams;
    openStreams.add(1);
    // Nothing is read from a stream's client, and we write only every 20 s: a read that completes (the
    // client closed, or sent what it should not) ends the stream at once instead, and gives back its place.
    auto probe = std::make_shared<std::array<char, 64>>();
    c.stream.socket().async_read_some(asio::buffer(*probe), [sink, probe](boost::system::error_code ec, std::size_t) {
      if (ec != asio::error::operation_aborted) sink->close();
    });
    std::string out = "event: ping\ndata: {}\n\n";  // a first block, so readers know the stream is live
    bool failed = false;
    for (;;) {
      if (!out.empty()) {
        c.stream.expires_after(opt.requestTimeout);
        auto [wec, wn] = co_await asio::async_write(c.stream, bhttp::make_chunk(asio::buffer(out)), tuple_awaitable);
        c.stream.expires_never();
        if (wec) {
          failed = true;
          break;
        }
        out.clear();
      }
      if (stopping || sink->ended()) break;
      out = sink->take();
      if (!out.empty()) continue;
      sink->wake.expires_after(std::chrono::seconds(20));
      auto [tec] = co_await sink->wake.async_wait(tuple_awaitable);
      if (stopping) break;
      out = sink->take();
      if (out.empty() && !tec) out = "event: ping\ndata: {}\n\n";
    }
    sink->finish();
    res.events->detach();
    res.events.reset();  // the source lets go of what it holds for the stream (its user's place) now
    c.sink.reset();
    openStreams.add(-1);
    // A stream that ends on our side ends cleanly, so the reader can tell it from a broken line.
    if (!failed) {
      c.stream.expires_after(std::chrono::seconds(2));
      co_await asio::async_write(c.stream, bhttp::make_chunk_last(), tuple_awaitable);
    }
  }

  // One request read off the connection: the request itself, or an answer to give before closing (a
  // malformed, refused or too large request), or neither when the peer left or went quiet.
  struct Incoming {
    std::optional<bhttp::request<bhttp::string_body>> request;
    std::optional<Response> refusal;
    unsigned version = 11;
    bool drainAfter = false;  // the peer may still be sending a body we will not read
    BodyTicket ticket;        // a large body's share of the budget, held until the answer is out
  };

  // A large body is let in only while the bodies already in stay within the budget; one alone always is, or
  // a budget below a route's limit would shut that route.
  std::optional<BodyTicket> admitLargeBody(std::size_t bytes) {
    {
      std::lock_guard lock(mu);
      if (largeBodyBytes != 0 && largeBodyBytes + bytes > opt.largeBodyBudget) return std::nullopt;
      largeBodyBytes += bytes;
    }
    return BodyTicket([this](std::size_t n) { largeBodyDone(n); }, bytes);
  }

  // The body, its parsed form and what was built from it are freed by now; the pages they took go back to
  // the system, off the network threads.
  void largeBodyDone(std::size_t bytes) {
    {
      std::lock_guard lock(mu);
      largeBodyBytes -= bytes;
    }
    asio::post(workers, [] { memory::releaseFreeMemory(); });
  }

  static Response busyWithLargeBodies() {
    auto res = errorResponse(503, "The server is busy taking in other large uploads. Please try again in a few seconds.");
    res.set("Retry-After", "5");
    return res;
  }

  static Response tooLarge(std::size_t limit) {
    return errorResponse(413, "Request body is too large (limit " + std::to_string(limit) + " bytes)");
  }

  // Reads the header while the connection counts as idle, checks the framing and the route's body limit,
  // answers 100-continue, then reads the body.
  awaitable<Incoming> readRequest(Connection& c, beast::flat_buffer& buf) {
    Incoming in;
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(16 * 1024);
    // The real limit depends on the route, known only once the header is in; until then accept any length.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    c.stream.expires_after(opt.idleTimeout);
    c.idleSince.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    auto [ec, n] = co_await bhttp::async_read_header(c.stream, buf, parser, tuple_awaitable);
    c.idleSince.store(0, std::memory_order_relaxed);
    if (ec) {
      if (isProtocolError(ec)) in.refusal = errorResponse(400, "Malformed HTTP request");
      co_return in;
    }
    if (c.evicting) {
      // The request was already in when the eviction came: it is served, and another connection goes.
      c.evicting = false;
      settleEviction();
    }
    c.busy = true;
    auto& head = parser.get();
    in.version = head.version();
    // Framing is checked before anything else reads the body: a coding we would misread turns the rest
    // of the body into a request of its own.
    {
      std::vector<std::string_view> codings;
      auto [first, last] = head.equal_range(bhttp::field::transfer_encoding);
      for (auto f = first; f != last; ++f) codings.emplace_back(f->value().data(), f->value().size());
      if (auto why = refuseTransferCoding(codings, head.count(bhttp::field::content_length) > 0, in.version)) {
        in.refusal = errorResponse(400, *why);
        in.drainAfter = true;
        co_return in;
      }
    }
    std::string method(head.method_string());
    std::string_view rawTarget(head.target().data(), head.target().size());
    std::string_view pathOnly = rawTarget.substr(0, rawTarget.find('?'));
    std::size_t limit = app.bodyLimit(method, pathOnly);
    if (limit == 0) limit = opt.defaultBodyLimit;
    if (auto len = parser.content_length(); len && *len > limit) {
      in.refusal = tooLarge(limit);
      in.drainAfter = true;
      co_return in;
    }
    // Counted before the body is read, from what the header announces; a chunked body may grow to the limit.
    std::size_t announced = parser.content_length() ? static_cast<std::size_t>(*parser.content_length()) : limit;
    if (announced > opt.defaultBodyLimit && !parser.is_done()) {
      auto ticket = admitLargeBody(announced);
      if (!ticket) {
        in.refusal = busyWithLargeBodies();
        in.drainAfter = true;
        co_return in;
      }
      in.ticket = std::move(*ticket);
    }
    parser.body_limit(limit);
    c.stream.expires_after(opt.requestTimeout);
    if (auto expect = head[bhttp::field::expect]; beast::iequals(expect, "100-continue")) {
      bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, in.version};
      co_await bhttp::async_write(c.stream, cont, tuple_awaitable);
    }
    if (!parser.is_done()) {
      auto [rec, rn] = co_await bhttp::async_read(c.stream, buf, parser, tuple_awaitable);
      if (rec == bhttp::error::body_limit) {
        in.refusal = tooLarge(limit);
        in.drainAfter = true;
        co_return in;
      }
      if (rec) {
        if (rec == beast::error::timeout) in.refusal = errorResponse(408, "Request timed out");
        else if (isProtocolError(rec)) in.refusal = errorResponse(400, "Malformed HTTP request");
        co_return in;
      }
    }
    in.request = parser.release();
    co_return in;
  }

  // Runs the handler: inline when the route is marked cheap, otherwise on the worker pool so a slow query
  // never stalls the network threads, or on the outbound pool when it waits on an outside service.
  // A handler that continues on the outbound pool (Response::continuation) hops there only then.
  awaitable<Response> dispatch(Request& req) {
    Response res;
    if (app.runsInline(req.method, req.path)) {
      res = app.handle(req);
    } else {
      auto& pool = app.runsOutbound(req.method, req.path) ? outbound : workers;
      res = co_await asio::co_spawn(
          pool, [&]() -> awaitable<Response> { co_return app.handle(req); }, asio::use_awaitable);
    }
    while (res.continuation) {
      auto then = std::move(res.continuation);
      res = co_await asio::co_spawn(
          outbound, [&then]() -> awaitable<Response> { co_return then(); }, asio::use_awaitable);
    }
    co_return res;
  }

  // read → dispatch → write, until the peer or the service ends the connection; an event stream takes
  // the connection over for good.
  awaitable<void> session(std::shared_ptr<Connection> conn) {
    Connection& c = *conn;
    beast::flat_buffer buf;
    std::string remote;
    {
      boost::system::error_code ec;
      auto ep = c.stream.socket().remote_endpoint(ec);
      if (!ec) remote = ep.address().to_string();
    }
    while (!stopping) {
      auto in = co_await readRequest(c, buf);
      if (in.refusal) {
        co_await writeResponse(c, std::move(*in.refusal), in.version, false, false);
        if (in.drainAfter) co_await drain(c);
        break;
      }
      if (!in.request) break;
      unsigned version = in.request->version();
      bool keepAlive = in.request->keep_alive();
      bool headOnly = in.request->method() == bhttp::verb::head;
      auto plain = toPlain(std::move(*in.request), remote);
      Response res;
      if (plain) {
        plain->receivedAt = std::chrono::steady_clock::now();
        res = co_await dispatch(*plain);
        // The handler is done with the request: a large body's memory and its share of the budget are
        // given back before the answer goes out, so a client that reads it may send the next at once.
        plain.reset();
        in.ticket = BodyTicket();
      } else {
        res = errorResponse(400, "Malformed request target");
        keepAlive = false;
      }
      if (res.events && !headOnly) {
        co_await streamEvents(c, std::move(res), version);
        break;
      }
      keepAlive = keepAlive && !stopping;
      c.stream.expires_after(opt.requestTimeout);
      co_await writeResponse(c, std::move(res), version, keepAlive, headOnly);
      c.busy = false;
      if (!keepAlive) break;
    }
    boost::system::error_code ec;
    c.stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    c.stream.socket().close(ec);
    {
      std::lock_guard lock(mu);
      connections.erase(conn);
      if (c.evicting) --evictionsPending;
    }
    wakeAcceptor();
  }

  void beginShutdown() {
    if (stopping.exchange(true)) return;
    log::info("shutting down");
    asio::post(acceptStrand, [this] {
      boost::system::error_code ec;
      acceptor.close(ec);
      acceptPause.cancel();
      roomSignal.cancel();
    });
    std::vector<std::shared_ptr<Connection>> snapshot;
    {
      std::lock_guard lock(mu);
      snapshot.assign(connections.begin(), connections.end());
    }
    // Idle keep-alive connections close now; busy ones finish their answer and then see `stopping`.
    for (auto& c : snapshot)
      asio::post(c->stream.get_executor(), [c] {
        boost::system::error_code ignored;
        if (c->sink) c->sink->wake.cancel();
        else if (!c->busy) c->stream.socket().cancel(ignored);
      });
    auto deadline = std::chrono::steady_clock::now() + opt.shutdownGrace;
    waitForDrain(deadline);
  }

  void waitForDrain(std::chrono::steady_clock::time_point deadline) {
    bool empty;
    {
      std::lock_guard lock(mu);
      empty = connections.empty();
    }
    if (empty || std::chrono::steady_clock::now() >= deadline) {
      ioc.stop();
      return;
    }
    shutdownTimer.expires_after(std::chrono::milliseconds(50));
    shutdownTimer.async_wait([this, deadline](boost::system::error_code) { waitForDrain(deadline); });
  }
};

Server::Server(ServerOptions options, Application& app) : impl_(std::make_unique<Impl>(std::move(options), app)) {}

Server::~Server() {
  impl_->workers.join();
  impl_->outbound.join();
}

unsigned short Server::port() const { return impl_->acceptor.local_endpoint().port(); }

void Server::run() {
  auto& i = *impl_;
  asio::co_spawn(i.acceptStrand, i.listen(), asio::detached);
  i.signals.async_wait([&i](boost::system::error_code ec, int) {
    if (!ec) i.beginShutdown();
  });
  std::vector<std::thread> threads;
  for (int t = 1; t < i.opt.ioThreads; ++t) threads.emplace_back([&i] { i.ioc.run(); });
  i.ioc.run();
  for (auto& t : threads) t.join();
  i.workers.join();
  i.outbound.join();
}

void Server::stop() {
  asio::post(impl_->ioc, [this] { impl_->beginShutdown(); });
}

}  // namespace orvella::http
