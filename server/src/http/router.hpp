#pragma once
// Maps method + path pattern ("/api/workspaces/:id") to a handler. A path that matches a pattern under
// another method answers 405 with Allow; no pattern at all answers 404.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/message.hpp"
#include "http/request_metrics.hpp"

namespace orvella::http {

using Handler = std::function<Response(Request&)>;

struct RouteOptions {
  std::size_t bodyLimit = 0;  // 0: the server default
  std::string access{};       // who may call the route, in words for the route list; the router only keeps it
  // The handler waits on an outside service (an issue tracker): it runs on a pool of its own, so a stalled
  // peer holds those threads and never the ones every other request needs.
  bool outbound = false;
};

struct RouteInfo {
  std::string method;
  std::string pattern;
  std::string access;
};

class Router {
 public:
  void add(std::string method, std::string_view pattern, Handler handler, RouteOptions options = {});

  // Fills req.params and runs the handler, or answers 404/405. HttpError and other exceptions escape to the caller.
  Response dispatch(Request& req) const;

  // Body limit of the route that will take this request (0 when unknown); read before the body arrives.
  std::size_t bodyLimitFor(std::string_view method, std::string_view path) const;
  // Whether the route that will take this request is marked outbound.
  bool outboundFor(std::string_view method, std::string_view path) const;

  // Every route, in the order added; for `orvella-server routes` and the tests that must know every route
  // there is.
  std::vector<RouteInfo> list() const;

  // Figures of the requests no route took (the web UI's files, unknown paths, preflights).
  RouteMetrics& unrouted() const { return *unrouted_; }
  // Every route's request counts and latencies in the Prometheus text format.
  void writeMetrics(std::string& out) const;

 private:
  struct Route {
    std::string method;
    std::string pattern;
    std::vector<std::string> segments;  // ":x" captures one segment
    Handler handler;
    RouteOptions options;
    std::unique_ptr<RouteMetrics> metrics;
  };
  static bool match(const Route& r, const std::vector<std::string_view>& parts, Request* req);
  std::vector<Route> routes_;
  std::unique_ptr<RouteMetrics> unrouted_ = std::make_unique<RouteMetrics>("*", "(unrouted)");
};

std::vector<std::string_view> splitPath(std::string_view path);

}  // namespace orvella::http
