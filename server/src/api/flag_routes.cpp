#include "api/routes.hpp"

namespace orvella::api {

void addFeatureFlagRoutes(Registrar& r, Services& s) {
  r.signedIn("GET", "/api/feature-flags", [&s](http::Request& req, const Caller& caller) {
    std::optional<std::string> workspaceId;
    // A workspace the caller does not belong to must not switch flags on for them.
    if (auto named = workspaceHeader(req)) {
      try {
        workspaceId = s.workspaces.access(caller.user().id, *named).workspaceId;
      } catch (const std::exception&) {
      }
    }
    boost::json::object out;
    for (const auto& [key, on] : s.flags.forUser(caller.user().id, workspaceId)) out[key] = on;
    return jsonResponse(out);
  });
}

}  // namespace orvella::api
