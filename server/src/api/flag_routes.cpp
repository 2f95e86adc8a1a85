#include "api/routes.hpp"

namespace orvella::api {

void addFeatureFlagRoutes(http::Router& r, Services& s) {
  r.add("GET", "/api/feature-flags", [&s](http::Request& req) {
    auto caller = requireCaller(req, s);
    std::optional<std::string> workspaceId;
    // A workspace the caller does not belong to must not switch flags on for them.
    if (auto h = req.header("X-Workspace-Id"); h && !h->empty()) {
      try {
        workspaceId = s.workspaces.access(caller.user().id, std::string(*h)).workspaceId;
      } catch (const std::exception&) {
      }
    }
    boost::json::object out;
    for (const auto& [key, on] : s.flags.forUser(caller.user().id, workspaceId)) out[key] = on;
    return jsonResponse(out);
  });
}

}  // namespace orvella::api
