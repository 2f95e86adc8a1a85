#include "api/routes.hpp"

namespace orvella::api {

void addGoalRoutes(http::Router&, Services&) {}

}  // namespace orvella::api
