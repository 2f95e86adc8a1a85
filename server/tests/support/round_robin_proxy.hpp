#pragma once
// A small TCP reverse proxy for tests: each accepted connection goes to the next backend in turn and its
// bytes are relayed both ways until one side closes. Remembers which backend took each connection.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace orvella::test {

class RoundRobinProxy {
 public:
  explicit RoundRobinProxy(std::vector<unsigned short> backends);
  ~RoundRobinProxy();
  RoundRobinProxy(const RoundRobinProxy&) = delete;
  RoundRobinProxy& operator=(const RoundRobinProxy&) = delete;

  unsigned short port() const { return port_; }
  // The backend port of every connection so far, in the order they came.
  std::vector<unsigned short> routed();

 private:
  void acceptLoop();
  std::vector<unsigned short> backends_;
  int listenFd_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::vector<unsigned short> routed_;
  std::vector<std::thread> relays_;
  std::thread acceptor_;
};

}  // namespace orvella::test
