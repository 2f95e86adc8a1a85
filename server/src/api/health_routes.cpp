#include "api/routes.hpp"

namespace orvella::api {

void addHealthRoutes(Registrar& r, Services&) {
  r.open("GET", "/healthz", [](http::Request&) { return http::Response::json(200, R"({"status":"ok"})"); });
}

}  // namespace orvella::api
