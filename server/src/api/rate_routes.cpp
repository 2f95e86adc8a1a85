#include "api/routes.hpp"

namespace orvella::api {

void addRateRoutes(http::Router&, Services&) {}

}  // namespace orvella::api
