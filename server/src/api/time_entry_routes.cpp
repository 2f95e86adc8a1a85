#include "api/routes.hpp"

namespace orvella::api {

void addTimeEntryRoutes(http::Router&, Services&) {}

}  // namespace orvella::api
