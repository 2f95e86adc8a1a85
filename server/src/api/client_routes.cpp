#include "api/routes.hpp"

namespace orvella::api {

void addClientRoutes(http::Router&, Services&) {}

}  // namespace orvella::api
