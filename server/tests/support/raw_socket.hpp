#pragma once
// One TCP connection to the server under test, driven byte by byte, for what a well-behaved client never
// does: idle connections, half-sent requests, framing tricks.
#include <chrono>
#include <string>

namespace orvella::test {

class RawSocket {
 public:
  // Connects at once; the server may not have accepted yet (the kernel's backlog holds it).
  explicit RawSocket(unsigned short port);
  ~RawSocket();
  RawSocket(RawSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  void send(const std::string& bytes);
  // Reads until the server closes the connection or `timeout` passes; `closed` tells which.
  struct Reply {
    std::string bytes;
    bool closed = false;
  };
  Reply readUntilClosed(std::chrono::milliseconds timeout);
  // Reads until `needle` has arrived; false when the connection closes or `timeout` passes first.
  bool readUntil(const std::string& needle, std::chrono::milliseconds timeout, std::string& received);

 private:
  int fd_ = -1;
};

}  // namespace orvella::test
