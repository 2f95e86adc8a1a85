#include "api/routes.hpp"

namespace orvella::api {

void addScheduledEntryRoutes(http::Router&, Services&) {}

}  // namespace orvella::api
