/*
 * Keeps a table of routes and picks one per request by comparing the path segment by segment.
 * Patterns and request paths go through the same splitter, so stray slashes never affect a match.
 * Routes are scanned linearly in the order added, and the chosen one supplies the captures, the
 * handler and the metrics.
 */
#include "http/router.hpp"

#include <string>

#include "http/error.hpp"

namespace orvella::http {

// Empty segments are dropped: "//a/b/" gives "a" and "b", and "/" gives an empty list. The views
// point into `path`, which must outlive them.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j;
  }
  return parts;
}

void Router::add(std::string method, std::string_view pattern, Handler handler, RouteOptions options) {
  Route r{std::move(method), {}, {}, std::move(handler), std::move(options), nullptr};
  for (auto s : splitPath(pattern)) {
    r.segments.emplace_back(s);
    r.pattern += "/" + std::string(s);
  }
  if (r.pattern.empty()) r.pattern = "/";
  // Built only now because the metrics take the normalized pattern, including the "/" fallback for
  // a pattern without segments.
  r.metrics = std::make_unique<RouteMetrics>(r.method, r.pattern);
  routes_.push_back(std::move(r));
}

bool Router::match(const Route& r, const std::vector<std::string_view>& parts, Request* req) {
  if (r.segments.size() != parts.size()) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto& seg = r.segments[i];
    if (!seg.empty() && seg[0] == ':') continue;
    if (seg != parts[i]) return false;
  }
  // Captures are written in a second pass, after every segment has fitted, so a failed match
  // leaves the params untouched.
  if (req)
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (!r.segments[i].empty() && r.segments[i][0] == ':') req->params[r.segments[i].substr(1)] = std::string(parts[i]);
  return true;
}

Response Router::dispatch(Request& req) const {
  auto parts = splitPath(req.path);
  std::string allowed;
  // Literal segments win over captures: "/api/projects/stats" must not be taken by "/api/projects/:id".
  const Route* best = nullptr;
  std::size_t bestLiterals = 0;
  for (const auto& r : routes_) {
    if (!match(r, parts, nullptr)) continue;
    // A GET route also takes HEAD.
    if (r.method != req.method && !(req.method == "HEAD" && r.method == "GET")) {
      if (allowed.find(r.method) == std::string::npos) allowed += (allowed.empty() ? "" : ", ") + r.method;
      continue;
    }
    std::size_t literals = 0;
    for (const auto& s : r.segments) literals += (s.empty() || s[0] != ':');
    // "/api/projects/stats" scores 3 literals against 2 for "/api/projects/:id". The strict
    // comparison leaves a tie with the route added first.
    if (!best || literals > bestLiterals) {
      best = &r;
      bestLiterals = literals;
    }
  }
  if (best) {
    // The scan passed null, so only the winner's captures reach the request. Route and metrics are
    // set before the handler runs and stay set if it throws.
    match(*best, parts, &req);
    req.route = best->pattern;
    req.routeMetrics = best->metrics.get();
    return best->handler(req);
  }
  if (!allowed.empty()) {
    Response r = errorResponse(405, "Method " + req.method + " is not allowed on " + req.path);
    r.set("Allow", allowed);
    return r;
  }
  throw HttpError(404, "No route for " + req.method + " " + req.path);
}

std::size_t Router::bodyLimitFor(std::string_view method, std::string_view path) const {
  auto parts = splitPath(path);
  for (const auto& r : routes_)
    if (r.method == method && match(r, parts, nullptr)) return r.options.bodyLimit;
  return 0;
}

bool Router::outboundFor(std::string_view method, std::string_view path) const {
  auto parts = splitPath(path);
  for (const auto& r : routes_)
    if (r.method == method && r.options.outbound && match(r, parts, nullptr)) return true;
  return false;
}

std::vector<RouteInfo> Router::list() const {
  std::vector<RouteInfo> out;
  out.reserve(routes_.size());
  for (const auto& r : routes_) out.push_back({r.method, r.pattern, r.options.access});
  return out;
}

// The routes are walked twice because the Prometheus text format wants all samples of a family
// together under its header.
void Router::writeMetrics(std::string& out) const {
  metrics::writeHeader(out, kRequestsFamily, "counter", "HTTP requests answered, by route pattern and status.");
  for (const auto& r : routes_) r.metrics->writeCounts(out);
  unrouted_->writeCounts(out);
  metrics::writeHeader(out, kLatencyFamily, "histogram", "Time from a request read to its answer ready.");
  for (const auto& r : routes_) r.metrics->writeLatency(out);
  unrouted_->writeLatency(out);
}

}  // namespace orvella::http
