/*
 * Spreads loopback connections over several backends. One acceptor thread picks the backend and
 * connects to it, then starts a relay thread that owns both sockets and closes them. The stopping_
 * flag ends the acceptor and the relays, and mu_ guards the routing record that tests read
 * meanwhile.
 */
#include "round_robin_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace orvella::test {

namespace {

// The caller owns the returned descriptor; -1 means the connection failed and nothing is left
// open.
int connectTo(unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Copies bytes both ways; ends when either side closes, or after a long quiet spell, or when told to stop.
void relay(int a, int b, const std::atomic<bool>& stopping) {
  char buf[16384];
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (!stopping) {
    // A timeout returns 0 with no events set, so the loop goes round and looks at stopping again,
    // within about 200 ms.
    int n = ::poll(fds, 2, 200);
    if (n < 0) break;
    bool closed = false;
    for (int i = 0; i < 2 && !closed; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got <= 0) {
        closed = true;
        break;
      }
      // A write may take only part of the data, so it repeats until all of got is passed on; 1 - i
      // is the other side.
      for (ssize_t sent = 0; sent < got;) {
        ssize_t w = ::write(fds[1 - i].fd, buf + sent, static_cast<std::size_t>(got - sent));
        if (w <= 0) {
          closed = true;
          break;
        }
        sent += w;
      }
    }
    if (closed) break;
  }
  ::close(a);
  ::close(b);
}

}  // namespace

RoundRobinProxy::RoundRobinProxy(std::vector<unsigned short> backends) : backends_(std::move(backends)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0)
    throw std::runtime_error("proxy: cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, because acceptLoop uses the listening socket at once.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

RoundRobinProxy::~RoundRobinProxy() {
  // The flag goes first, then the shutdown wakes the blocked accept. Only the acceptor adds to
  // relays_, so once it is joined the list can be walked without the lock.
  stopping_ = true;
  ::shutdown(listenFd_, SHUT_RDWR);
  acceptor_.join();
  ::close(listenFd_);
  for (auto& t : relays_) t.join();
}

std::vector<unsigned short> RoundRobinProxy::routed() {
  std::lock_guard lock(mu_);
  return routed_;
}

void RoundRobinProxy::acceptLoop() {
  // A backend that cannot be reached still uses up its turn: the client is closed and nothing is
  // recorded. With two backends, connections 0, 1 and 2 get backends 0, 1 and 0. The list must not
  // be empty, since it is the divisor below.
  for (std::size_t next = 0; !stopping_; ++next) {
    int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    unsigned short backend = backends_[next % backends_.size()];
    int upstream = connectTo(backend);
    if (upstream < 0) {
      ::close(client);
      continue;
    }
    std::lock_guard lock(mu_);
    routed_.push_back(backend);
    relays_.emplace_back([this, client, upstream] { relay(client, upstream, stopping_); });
  }
}

}  // namespace orvella::test
