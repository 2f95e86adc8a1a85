#include "api/routes.hpp"

namespace orvella::api {

void addProjectRoutes(http::Router&, Services&) {}

}  // namespace orvella::api
