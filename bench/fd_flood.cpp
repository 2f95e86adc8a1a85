// orvella-bench-fdflood: how long GET /healthz takes while a client floods the server with idle connections.
//
//   orvella-bench-fdflood --port P --connections N [--reopen 0|1] [--probes K] [--interval-ms M]
//                         [--server-pid PID] [--probe-timeout-ms T]
//
// Opens N connections that never send a byte and keeps them; with --reopen 1 it opens each again as soon as
// the server closes it, a storm of new connections that holds the accept queue full for the whole run.
// Meanwhile it sends K probes, one at a time, M ms apart: a fresh connection with GET /healthz, timed from
// connect() to the last byte of the answer. A probe without an answer within T ms counts as timed out, one
// the server closed without an answer as dropped. Results go to stdout as KEY=VALUE lines.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  unsigned short port = 0;
  int connections = 2048;
  int probes = 300;
  int intervalMs = 10;
  int probeTimeoutMs = 5000;
  long serverPid = 0;
  bool reopen = false;
};

int openConnection(unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

double cpuSeconds(long pid) {
  if (pid <= 0) return 0;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

enum class ProbeResult { answered, timedOut, dropped, refused };

// One probe on its own thread, so that its request goes out the moment the connection is up, as a health
// checker's would, however busy the flooding loop is: connect, send GET /healthz, read to the close.
ProbeResult probe(unsigned short port, int timeoutMs) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ProbeResult::refused;
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string request = "GET /healthz HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n";
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return ProbeResult::refused;
  }
  std::string answer;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      answer.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    bool timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    ::close(fd);
    if (answer.rfind("HTTP/1.1 200 ", 0) == 0) return ProbeResult::answered;
    return timedOut ? ProbeResult::timedOut : ProbeResult::dropped;
  }
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--port") opt.port = static_cast<unsigned short>(std::stoi(v));
    else if (k == "--connections") opt.connections = std::stoi(v);
    else if (k == "--probes") opt.probes = std::stoi(v);
    else if (k == "--interval-ms") opt.intervalMs = std::stoi(v);
    else if (k == "--probe-timeout-ms") opt.probeTimeoutMs = std::stoi(v);
    else if (k == "--server-pid") opt.serverPid = std::stol(v);
    else if (k == "--reopen") opt.reopen = v == "1";
    else {
      std::cerr << "unknown option " << k << "\n";
      return 2;
    }
  }
  if (opt.port == 0) {
    std::cerr << "usage: orvella-bench-fdflood --port P --connections N [--probes K] [--interval-ms M]\n";
    return 2;
  }

  std::vector<int> flood(static_cast<std::size_t>(opt.connections), -1);
  long opened = 0, closedByServer = 0, openFailures = 0;
  auto reopen = [&](int& fd) {
    fd = openConnection(opt.port);
    if (fd < 0) ++openFailures;
    else ++opened;
  };
  double cpuBefore = cpuSeconds(opt.serverPid);
  auto begin = Clock::now();
  for (auto& fd : flood) reopen(fd);
  std::cerr << "opened " << opened << " idle connections\n";

  std::vector<double> latencies;
  int answered = 0, failed = 0, timedOut = 0, dropped = 0, refused = 0;
  std::atomic<bool> probing{true};
  std::thread prober([&] {
    for (int i = 0; i < opt.probes; ++i) {
      auto started = Clock::now();
      switch (probe(opt.port, opt.probeTimeoutMs)) {
        case ProbeResult::answered:
          ++answered;
          latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
          break;
        case ProbeResult::timedOut: ++failed, ++timedOut; break;
        case ProbeResult::dropped: ++failed, ++dropped; break;
        case ProbeResult::refused: ++failed, ++refused; break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(opt.intervalMs));
    }
    probing = false;
  });

  std::vector<pollfd> fds;
  char buf[4096];
  while (probing) {
    fds.clear();
    for (int fd : flood) fds.push_back({fd, static_cast<short>(fd >= 0 ? POLLIN : 0), 0});
    if (::poll(fds.data(), fds.size(), 10) < 0 && errno != EINTR) {
      std::perror("poll");
      return 1;
    }
    // The server closed an idle connection (or refused it): a flooding client may simply come back.
    for (std::size_t i = 0; i < flood.size(); ++i) {
      if (flood[i] < 0) {
        if (opt.reopen) reopen(flood[i]);
        continue;
      }
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::recv(flood[i], buf, sizeof buf, 0);
      if (n > 0) continue;
      ::close(flood[i]);
      flood[i] = -1;
      ++closedByServer;
      if (opt.reopen) reopen(flood[i]);
    }
  }
  prober.join();
  double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  double cpu = cpuSeconds(opt.serverPid) - cpuBefore;
  long stillOpen = std::count_if(flood.begin(), flood.end(), [](int fd) { return fd >= 0; });
  std::printf("FD_CONNECTIONS=%d\n", opt.connections);
  std::printf("FD_STILL_OPEN=%ld\n", stillOpen);
  std::printf("FD_OPENED=%ld\n", opened);
  std::printf("FD_CLOSED_BY_SERVER=%ld\n", closedByServer);
  std::printf("FD_OPEN_FAILURES=%ld\n", openFailures);
  std::printf("FD_PROBES=%d\n", opt.probes);
  std::printf("FD_ANSWERED=%d\n", answered);
  std::printf("FD_FAILED=%d\n", failed);
  std::printf("FD_TIMED_OUT=%d\n", timedOut);
  std::printf("FD_DROPPED=%d\n", dropped);
  std::printf("FD_REFUSED=%d\n", refused);
  std::printf("FD_P50_MS=%.2f\n", percentile(latencies, 0.5));
  std::printf("FD_P99_MS=%.2f\n", percentile(latencies, 0.99));
  std::printf("FD_MAX_MS=%.2f\n", latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()));
  std::printf("FD_SECONDS=%.1f\n", seconds);
  if (opt.serverPid > 0) std::printf("FD_SERVER_CPU_PCT=%.0f\n", 100.0 * cpu / seconds);
  for (int fd : flood)
    if (fd >= 0) ::close(fd);
  return 0;
}
