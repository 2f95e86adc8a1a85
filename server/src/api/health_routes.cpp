#include "api/routes.hpp"

namespace orvella::api {

void addHealthRoutes(http::Router& r, Services&) {
  r.add("GET", "/healthz", [](http::Request&) { return http::Response::json(200, R"({"status":"ok"})"); });
}

}  // namespace orvella::api
