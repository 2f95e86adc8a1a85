// orvella-bench-stream: how many timer event streams one server holds, what they cost, and how fast a
// timer start reaches all of them.
//
//   orvella-bench-stream --port P --token T --workspace W --server-pid PID [--streams N] [--host H]
//                        [--open-window N] [--timeout-s S]
//
// Opens N streams of one user (at most --open-window connecting at once), waits until each has had its
// first "event: ping", reads the server's resident memory before and after, then starts a timer through
// the API and waits until every stream has seen {"type":"started"}. Everything is bounded by --timeout-s
// per phase; the tool always ends by itself. Results go to stdout as KEY=VALUE lines, progress to stderr.
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

struct Options {
  std::string host = "127.0.0.1";
  unsigned short port = 0;
  std::string token;
  std::string workspace;
  long serverPid = 0;
  int streams = 20000;
  int openWindow = 256;
  int timeoutS = 120;
};

constexpr std::string_view kPing = "event: ping";
constexpr std::string_view kStarted = "\"type\":\"started\"";

struct Stream {
  tcp::socket socket;
  bool open = false;
  bool pinged = false;
  std::optional<Clock::time_point> started;  // when {"type":"started"} arrived
  explicit Stream(asio::io_context& io) : socket(io) {}
};

struct Run {
  asio::io_context io;
  Options opt;
  tcp::endpoint endpoint;
  std::vector<std::unique_ptr<Stream>> streams;
  int connecting = 0;  // streams opened but not yet pinged
  int pinged = 0;
  int failed = 0;
  int delivered = 0;
  bool closing = false;
  std::string firstFailure;
  std::unique_ptr<asio::steady_timer> progress;  // woken on every ping and delivery
};

void wake(Run& r) {
  if (r.progress) r.progress->cancel();
}

void fail(Run& r, Stream& s, const std::string& why) {
  if (s.open && !s.pinged) --r.connecting;
  s.open = false;
  ++r.failed;
  if (r.firstFailure.empty()) r.firstFailure = why;
  boost::system::error_code ignored;
  s.socket.close(ignored);
  wake(r);
}

// One stream: connect, ask, then read until the end, noting the first ping and the first "started".
asio::awaitable<void> holdStream(Run& r, Stream& s) {
  auto [cec] = co_await s.socket.async_connect(r.endpoint, tuple_awaitable);
  if (cec) {
    fail(r, s, "connect: " + cec.message());
    co_return;
  }
  s.open = true;
  std::string request = "GET /api/time-entries/stream HTTP/1.1\r\nHost: " + r.opt.host +
                        "\r\nAccept: text/event-stream\r\nAuthorization: Bearer " + r.opt.token + "\r\n\r\n";
  auto [wec, wn] = co_await asio::async_write(s.socket, asio::buffer(request), tuple_awaitable);
  if (wec) {
    fail(r, s, "write: " + wec.message());
    co_return;
  }
  std::array<char, 512> buf;
  std::string window;  // the tail of what came before, so a marker split across reads is still found
  bool headerChecked = false;
  for (;;) {
    auto [rec, n] = co_await s.socket.async_read_some(asio::buffer(buf), tuple_awaitable);
    if (rec) {
      if (!r.closing) fail(r, s, "read: " + rec.message());
      co_return;
    }
    window.append(buf.data(), n);
    if (!headerChecked && window.size() >= 12) {
      headerChecked = true;
      if (window.compare(0, 12, "HTTP/1.1 200") != 0) {
        fail(r, s, "answer: " + window.substr(0, window.find('\r')));
        co_return;
      }
    }
    if (!s.pinged && window.find(kPing) != std::string::npos) {
      s.pinged = true;
      --r.connecting;
      ++r.pinged;
      wake(r);
    }
    if (!s.started && window.find(kStarted) != std::string::npos) {
      s.started = Clock::now();
      ++r.delivered;
      wake(r);
    }
    if (window.size() > 32) window.erase(0, window.size() - 32);
  }
}

long rssKiB(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Sleeps until something happened or the deadline passed.
asio::awaitable<void> waitForProgress(Run& r, Clock::time_point deadline) {
  r.progress->expires_at(std::min(deadline, Clock::now() + std::chrono::seconds(1)));
  co_await r.progress->async_wait(tuple_awaitable);
}

struct StartResult {
  int status = 0;
  Clock::time_point sent;
  Clock::time_point answered;
};

// POST /api/time-entries/start on a connection of its own; reads the answer's status line.
asio::awaitable<StartResult> startTimer(Run& r) {
  StartResult out;
  tcp::socket sock(r.io);
  auto [cec] = co_await sock.async_connect(r.endpoint, tuple_awaitable);
  if (cec) co_return out;
  std::string body = "{\"description\":\"Stream benchmark\"}";
  std::string request = "POST /api/time-entries/start HTTP/1.1\r\nHost: " + r.opt.host +
                        "\r\nAuthorization: Bearer " + r.opt.token + "\r\nX-Workspace-Id: " + r.opt.workspace +
                        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body;
  out.sent = Clock::now();
  auto [wec, wn] = co_await asio::async_write(sock, asio::buffer(request), tuple_awaitable);
  if (wec) co_return out;
  std::array<char, 4096> buf;
  std::string answer;
  for (;;) {
    auto [rec, n] = co_await sock.async_read_some(asio::buffer(buf), tuple_awaitable);
    if (n) answer.append(buf.data(), n);
    if (answer.find("\r\n") != std::string::npos || rec) break;
  }
  out.answered = Clock::now();
  if (answer.size() > 12) out.status = std::atoi(answer.c_str() + 9);
  co_return out;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

asio::awaitable<void> bench(Run& r, int& exitCode) {
  const auto& opt = r.opt;
  r.progress = std::make_unique<asio::steady_timer>(r.io);
  long rssBefore = rssKiB(opt.serverPid);
  std::cout << "STREAM_REQUESTED=" << opt.streams << "\n";
  std::cout << "STREAM_RSS_BEFORE_KIB=" << rssBefore << "\n";

  // Open phase: keep at most openWindow streams between connect and first ping.
  auto openStart = Clock::now();
  auto deadline = openStart + std::chrono::seconds(opt.timeoutS);
  int next = 0;
  int lastReport = 0;
  while (Clock::now() < deadline) {
    while (next < opt.streams && r.connecting < opt.openWindow) {
      r.streams.push_back(std::make_unique<Stream>(r.io));
      ++r.connecting;
      Stream& s = *r.streams.back();
      s.open = true;  // counted as connecting from here on
      asio::co_spawn(r.io, holdStream(r, s), asio::detached);
      ++next;
    }
    if (r.pinged + r.failed >= opt.streams) break;
    if (r.pinged - lastReport >= 5000) {
      lastReport = r.pinged - r.pinged % 5000;
      std::fprintf(stderr, "  %d streams live\n", r.pinged);
    }
    co_await waitForProgress(r, deadline);
  }
  auto openEnd = Clock::now();
  std::cout << "STREAM_OPENED=" << r.pinged << "\n";
  std::cout << "STREAM_FAILED=" << r.failed << "\n";
  std::cout << "STREAM_OPEN_S=" << ms(openEnd - openStart) / 1000 << "\n";
  if (!r.firstFailure.empty()) std::cerr << "first failure: " << r.firstFailure << "\n";
  std::fprintf(stderr, "  %d streams live after %.1f s, %d failed\n", r.pinged, ms(openEnd - openStart) / 1000,
               r.failed);

  // Let the server settle before reading its memory again.
  asio::steady_timer settle(r.io);
  settle.expires_after(std::chrono::seconds(2));
  co_await settle.async_wait(tuple_awaitable);
  long rssAfter = rssKiB(opt.serverPid);
  std::cout << "STREAM_RSS_AFTER_KIB=" << rssAfter << "\n";
  if (r.pinged > 0 && rssBefore > 0 && rssAfter > 0)
    std::printf("STREAM_KIB_PER_STREAM=%.2f\n", static_cast<double>(rssAfter - rssBefore) / r.pinged);

  if (r.pinged == 0) {
    exitCode = 1;
  } else {
    auto start = co_await startTimer(r);
    std::cout << "STREAM_START_STATUS=" << start.status << "\n";
    if (start.status != 201) {
      std::cerr << "starting the timer answered " << start.status << "\n";
      exitCode = 1;
    } else {
      std::printf("STREAM_START_ANSWER_MS=%.2f\n", ms(start.answered - start.sent));
      auto fanDeadline = Clock::now() + std::chrono::seconds(opt.timeoutS);
      while (r.delivered < r.pinged && Clock::now() < fanDeadline) co_await waitForProgress(r, fanDeadline);
      std::vector<double> times;
      for (auto& s : r.streams)
        if (s->pinged && s->started) times.push_back(ms(*s->started - start.sent));
      std::sort(times.begin(), times.end());
      std::cout << "STREAM_DELIVERED=" << times.size() << "\n";
      if (!times.empty()) {
        std::printf("STREAM_FANOUT_FIRST_MS=%.2f\n", times.front());
        std::printf("STREAM_FANOUT_MEDIAN_MS=%.2f\n", times[times.size() / 2]);
        std::printf("STREAM_FANOUT_P99_MS=%.2f\n", times[std::min(times.size() - 1, times.size() * 99 / 100)]);
        std::printf("STREAM_FANOUT_LAST_MS=%.2f\n", times.back());
      }
    }
  }
  std::cout.flush();
  r.closing = true;
  for (auto& s : r.streams) {
    boost::system::error_code ignored;
    s->socket.close(ignored);
  }
  r.progress->cancel();
  r.io.stop();
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--host") o.host = v;
    else if (k == "--port") o.port = static_cast<unsigned short>(std::stoi(v));
    else if (k == "--token") o.token = v;
    else if (k == "--workspace") o.workspace = v;
    else if (k == "--server-pid") o.serverPid = std::stol(v);
    else if (k == "--streams") o.streams = std::stoi(v);
    else if (k == "--open-window") o.openWindow = std::stoi(v);
    else if (k == "--timeout-s") o.timeoutS = std::stoi(v);
    else return false;
  }
  return argc % 2 == 1 && o.port && !o.token.empty() && !o.workspace.empty() && o.serverPid > 0 && o.streams > 0 &&
         o.openWindow > 0 && o.timeoutS > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Run r;
  try {
    if (!parse(argc, argv, r.opt)) {
      std::cerr << "usage: orvella-bench-stream --port P --token T --workspace W --server-pid PID [--streams N] "
                   "[--host 127.0.0.1] [--open-window 256] [--timeout-s 120]\n";
      return 2;
    }
  } catch (const std::exception&) {
    std::cerr << "orvella-bench-stream: numbers expected for --port, --server-pid, --streams, --open-window, "
                 "--timeout-s\n";
    return 2;
  }
  // Each stream is one descriptor here: never ask for more than the limit allows.
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  getrlimit(RLIMIT_NOFILE, &lim);
  // The server (under the same limit) keeps max(64, 10 %) of it for itself and holds no more connections than
  // the rest; a few more stay free for the start request.
  auto limit = static_cast<long long>(lim.rlim_cur);
  auto room = limit - std::max<long long>(64, limit / 10) - 8;
  if (room < r.opt.streams) {
    std::cerr << "open-file limit " << lim.rlim_cur << ": opening " << room << " streams instead of " << r.opt.streams
              << "\n";
    std::cout << "STREAM_CAPPED_BY_FD_LIMIT=" << lim.rlim_cur << "\n";
    r.opt.streams = static_cast<int>(std::max<long long>(room, 1));
  }
  r.endpoint = tcp::endpoint(asio::ip::make_address(r.opt.host), r.opt.port);
  int exitCode = 0;
  asio::co_spawn(r.io, bench(r, exitCode), [&](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      std::cerr << "orvella-bench-stream: " << ex.what() << "\n";
    }
    exitCode = 1;
    r.io.stop();
  });
  r.io.run();
  return exitCode;
}
