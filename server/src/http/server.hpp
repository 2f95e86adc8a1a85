#pragma once
// The HTTP/1.1 transport: accepts connections, reads requests, hands them to the application on the worker
// pool and writes the answers. Beast and Asio stay inside server.cpp.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "http/message.hpp"

namespace orvella::http {

class Application {
 public:
  virtual ~Application() = default;
  // Body limit for a request with this method and path, decided before the body is read (0: default).
  virtual std::size_t bodyLimit(std::string_view method, std::string_view path) const = 0;
  // Cheap requests that touch no storage answer on the network thread, skipping the worker hop.
  virtual bool runsInline(std::string_view method, std::string_view path) const = 0;
  // Requests that wait on an outside service run on the outbound pool instead of the worker pool.
  virtual bool runsOutbound(std::string_view method, std::string_view path) const = 0;
  // Must not throw: every failure is already a response.
  virtual Response handle(Request& req) noexcept = 0;
};

// The caller fills every field but shutdownGrace from the service's settings, where their defaults live.
struct ServerOptions {
  std::string address;
  unsigned short port = 0;  // 0: any free port
  int ioThreads = 0;
  int workerThreads = 0;
  int outboundThreads = 0;
  std::size_t defaultBodyLimit = 0;
  std::chrono::seconds requestTimeout{0};
  std::chrono::seconds idleTimeout{0};
  std::chrono::seconds shutdownGrace{10};
  // Open connections, event streams included. At the cap the longest-idle keep-alive connections are closed
  // to make room; when none is idle, accepting waits and the kernel's backlog holds the newcomers.
  std::size_t maxConnections = 0;
  // Bytes of large bodies (longer than defaultBodyLimit, which only routes with a raised limit accept) taken
  // in at once, counted from the header's length, from receiving until the answer is written. One alone is
  // always taken; beyond the budget the request is refused with 503 and Retry-After before its body is read.
  std::size_t largeBodyBudget = 0;
};

class Server {
 public:
  // Binds at once, so a busy port fails here, loudly, instead of inside a coroutine.
  Server(ServerOptions options, Application& app);
  ~Server();
  unsigned short port() const;
  // Runs until SIGINT/SIGTERM or stop(); in-flight requests finish within the grace period.
  void run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvella::http
