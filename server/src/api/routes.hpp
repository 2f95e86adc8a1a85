#pragma once
#include "api/context.hpp"
#include "http/router.hpp"

namespace orvella::api {

void addHealthRoutes(http::Router& r, Services& s);
void addAuthRoutes(http::Router& r, Services& s);
void addWorkspaceRoutes(http::Router& r, Services& s);
void addFeatureFlagRoutes(http::Router& r, Services& s);

}  // namespace orvella::api
