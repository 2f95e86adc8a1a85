/*
 * Opens a blocking IPv4 connection on loopback and lets a test write raw bytes and read what comes
 * back. Both readers work alike: a fixed deadline, a poll for the time left, then one recv, so a
 * peer that trickles bytes cannot stretch the wait. The object owns the descriptor, and a
 * moved-from one holds -1, which the destructor skips.
 */
#include "raw_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace orvella::test {

RawSocket::RawSocket(unsigned short port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The destructor does not run when a constructor throws, so a failed connect has to close the
  // descriptor here.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    throw std::runtime_error("connect failed");
  }
}

RawSocket::~RawSocket() {
  if (fd_ >= 0) ::close(fd_);
}

void RawSocket::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // One call may take only part of the bytes, so the loop resumes at done. MSG_NOSIGNAL makes a
    // closed peer an error instead of a SIGPIPE.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    done += static_cast<std::size_t>(n);
  }
}

RawSocket::Reply RawSocket::readUntilClosed(std::chrono::milliseconds timeout) {
  Reply out;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return out;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return out;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {  // an orderly close or a reset
      out.closed = true;
      return out;
    }
    out.bytes.append(buf, static_cast<std::size_t>(n));
  }
}

bool RawSocket::readUntil(const std::string& needle, std::chrono::milliseconds timeout, std::string& received) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Backs up by the needle's length so that one split between earlier bytes and the next read is
  // found. With 10 bytes received and a needle of 4 the search starts at 6; a match starting
  // before that is not seen.
  std::size_t from = received.size() >= needle.size() ? received.size() - needle.size() : 0;
  for (;;) {
    if (received.find(needle, from) != std::string::npos) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    received.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace orvella::test
