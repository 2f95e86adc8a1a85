#pragma once
// The OpenAPI description of every route (server/openapi.json), compiled in.
#include <string_view>

namespace orvella::api {

std::string_view openApiDocument();

}  // namespace orvella::api
