/*
 * Serves the liveness, readiness, metrics and API description endpoints, all open to callers who
 * are not signed in. Metrics alone have a gate of their own, based on a setting and the address
 * the request came from.
 */
#include <string_view>

#include "api/openapi_document.hpp"
#include "api/routes.hpp"
#include "http/error.hpp"

namespace orvella::api {

namespace {

bool loopback(std::string_view address) {
  if (address.rfind("::ffff:", 0) == 0) address.remove_prefix(7);
  return address == "::1" || address.rfind("127.", 0) == 0;
}

// A reverse proxy on the same machine connects from loopback too, so a request it forwarded (it names the
// client it came from) does not count as local.
bool forwarded(const http::Request& req) {
  return req.header("X-Forwarded-For") || req.header("Forwarded") || req.header("X-Real-IP");
}

// A listed address passes even with forwarding headers; they matter only for the loopback rule.
bool mayReadMetrics(const http::Request& req, const Settings& settings) {
  for (const auto& a : settings.metricsAddresses)
    if (a == req.remoteAddress) return true;
  return loopback(req.remoteAddress) && !forwarded(req);
}

}  // namespace

void addHealthRoutes(Registrar& r, Services& s) {
  r.open("GET", "/healthz", [](http::Request&) { return http::Response::json(200, R"({"status":"ok"})"); });
  r.open("GET", "/readyz", [&s](http::Request&) {
    // "ready" is sent only if this returns without throwing.
    s.readiness.check();
    return http::Response::json(200, R"({"status":"ready"})");
  });
  r.open("GET", "/metrics", [&s](http::Request& req) {
    // Tested before the address, so with metrics off everyone gets the 404.
    if (!s.settings.metrics) throw http::HttpError(404, "Metrics are switched off (ORVELLA_METRICS)");
    if (!mayReadMetrics(req, s.settings))
      throw http::HttpError(403, "Metrics are only served to this machine and the addresses in ORVELLA_METRICS_ADDRESSES");
    http::Response res;
    res.body = s.metricsText();
    res.set("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
    return res;
  });
  r.open("GET", "/api/openapi.json", [](http::Request&) {
    return http::Response::json(200, std::string(openApiDocument()));
  });
}

}  // namespace orvella::api
