/*
 * The constructor binds, listens and starts an accept thread, so url() is usable as soon as the
 * object exists. Each accepted connection gets its own thread, which records the head under the
 * mutex, runs the handler and closes the socket. The destructor joins them all and therefore lasts
 * as long as the slowest handler.
 */
#pragma once
// A one-purpose HTTP server on 127.0.0.1 for transport tests: each connection's request head is read and
// handed, with the socket, to the test's handler, which writes whatever answer the case needs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvella::host::test {

class MiniHttpServer {
 public:
  using Handler = std::function<void(int fd, const std::string& head)>;
  explicit MiniHttpServer(Handler h) : handler_(std::move(h)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one; getsockname then reports which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~MiniHttpServer() {
    // The flag and the shutdown end the accept loop. That thread is joined first because it
    // appends to conns_, which is walked afterwards.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (auto& t : conns_) t.join();
  }
  std::string url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> heads() {
    std::lock_guard l(m_);
    return heads_;
  }
  static void send(int fd, const std::string& s) { (void)!::write(fd, s.data(), s.size()); }

 private:
  void serve() {
    while (!stop_) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      conns_.emplace_back([this, c] {
        std::string head;
        char ch;
        while (head.find("\r\n\r\n") == std::string::npos && ::read(c, &ch, 1) == 1) head += ch;
        {
          // Stored before the handler answers, so a client that has its answer also finds its head
          // in heads().
          std::lock_guard l(m_);
          heads_.push_back(head);
        }
        handler_(c, head);
        ::close(c);
      });
    }
  }
  Handler handler_;
  int fd_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> conns_;
  std::mutex m_;
  std::vector<std::string> heads_;
};

}  // namespace orvella::host::test
