#include "api/routes.hpp"
#include "domain/releases.hpp"

namespace orvella::api {

void addUpdateRoutes(Registrar& r, Services& s) {
  auto* catalogue = &s.releases;

  // No session: the desktop updater asks before anyone has signed in.
  r.open("GET", "/api/updates/latest.json", [catalogue](http::Request&) {
    auto m = catalogue->latest();
    boost::json::object platforms;
    for (const auto& [name, p] : m.platforms) platforms[name] = {{"url", p.url}, {"signature", p.signature}};
    return jsonResponse(boost::json::object{
        {"version", m.version}, {"notes", m.notes}, {"pub_date", m.pubDate}, {"platforms", std::move(platforms)}});
  });
}

}  // namespace orvella::api
