#pragma once
// Plain request/response types shared by the transport and the handlers.
// Handlers never see Beast: keeping it out of here keeps every handler TU cheap to compile.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvella::http {

class RouteMetrics;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;  // upper case: GET, POST, ...
  std::string target;  // as received, with query
  std::string path;    // percent-decoded path without query
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
  HeaderList headers;
  std::string body;
  std::string remoteAddress;
  std::map<std::string, std::string, std::less<>> params;  // filled by the router from ":name" segments
  // Set by the transport when the request has been read, for the latency figures and the log.
  std::chrono::steady_clock::time_point receivedAt{};
  std::string requestId;
  // Set by the router when a route takes the request: the pattern it was added with, and its figures.
  std::string_view route;
  RouteMetrics* routeMetrics = nullptr;

  // Case-insensitive header lookup; the first occurrence wins.
  std::optional<std::string_view> header(std::string_view name) const;
  std::optional<std::string> queryParam(std::string_view name) const;
  std::optional<std::string> cookie(std::string_view name) const;
  const std::string& param(std::string_view name) const;
};

// Server-sent events: a handler answers with an EventSource; once the header is out the transport attaches a
// sink through which the source pushes ready-made event blocks ("data: ...\n\n") from any thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void push(std::string block) = 0;  // thread-safe, never blocks
  // Ends the stream from the source's side once what was pushed before is sent; later pushes are dropped.
  // Thread-safe, never blocks.
  virtual void close() = 0;
};

class EventSource {
 public:
  virtual ~EventSource() = default;
  virtual void attach(std::shared_ptr<EventSink> sink) = 0;
  virtual void detach() = 0;  // the client left; called once, after attach
};

struct Response {
  int status = 200;
  HeaderList headers;
  std::string body;
  std::shared_ptr<EventSource> events;  // set: the body is an endless event stream
  // Set: the handler's work is not done and waits on an outside service from here on. The transport runs it
  // on the outbound pool and answers with what it returns (which may set this again), so that a request
  // hops there only when it has something to wait for. The application wraps it so that it never throws.
  std::function<Response()> continuation;

  void set(std::string name, std::string value);
  std::optional<std::string_view> header(std::string_view name) const;

  static Response json(int status, std::string body);
  static Response noContent();
  // An answer still to come: then runs on the outbound pool.
  static Response continueOutbound(std::function<Response()> then);
};

bool iequals(std::string_view a, std::string_view b);

}  // namespace orvella::http
