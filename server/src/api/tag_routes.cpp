#include "api/routes.hpp"

namespace orvella::api {

void addTagRoutes(http::Router&, Services&) {}

}  // namespace orvella::api
