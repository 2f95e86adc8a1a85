/*
 * Turns connection settings into a checked Site and builds request URLs from it. Site::from throws
 * a settings error at the first unusable value, so its result holds an http or https base without
 * user name or query, and a non-empty key. Site::url relies on that when it parses the base again.
 * The origin is normalised to identify a server, while the base keeps the user's spelling apart
 * from trailing slashes.
 */
#include "trackers/redmine/site.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cctype>

#include "trackers/redmine/address_policy.hpp"

namespace orvella::trackers::redmine {

namespace {

using domain::TrackerError;

TrackerError unusable(std::string message) { return {TrackerError::Kind::settings, std::move(message)}; }

// A missing setting and a blank one both come back empty, so the caller needs one test for the
// two.
std::string setting(const domain::TrackerConnection& connection, const char* key) {
  auto it = connection.settings.find(key);
  if (it == connection.settings.end()) return {};
  auto v = it->second;
  auto first = v.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return v.substr(first, v.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

Site Site::from(const domain::TrackerConnection& connection) {
  Site site;
  auto address = setting(connection, kUrlSetting);
  if (address.empty()) throw unusable("Enter the Redmine URL");
  // The result is a view into address, which must therefore stay unchanged until origin_ is built.
  auto parsed = boost::urls::parse_absolute_uri(address);
  if (!parsed ||
      (parsed->scheme_id() != boost::urls::scheme::http && parsed->scheme_id() != boost::urls::scheme::https) ||
      parsed->host().empty())
    throw unusable("The Redmine URL must be a web address such as https://redmine.example.com");
  // "http://10.0.0.1.:8080" reads here as host 10.0.0.1 and path ".:8080", and otherwise to libcurl: a
  // path must start with '/' for both to agree on which server this is.
  if (!parsed->encoded_path().empty() && parsed->encoded_path().front() != '/')
    throw unusable("The Redmine URL must be a web address such as https://redmine.example.com");
  if (parsed->has_userinfo())
    throw unusable("Enter the Redmine URL without a user name or password: the API key signs in");
  if (parsed->has_query() || parsed->has_fragment())
    throw unusable("Enter the Redmine URL without a query or fragment (? or #)");
  auto lower = [](std::string_view v) {
    std::string out(v);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  auto port = parsed->has_port() && !parsed->port().empty() ? std::to_string(parsed->port_number())
              : parsed->scheme_id() == boost::urls::scheme::https ? "443"
                                                                 : "80";
  auto host = normalHost(parsed->encoded_host());
  // A colon in the host means IPv6; the brackets keep its colons apart from the port's, as in
  // "[::1]:443".
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  site.origin_ = lower(parsed->scheme()) + "://" + host + ":" + port;

  while (!address.empty() && address.back() == '/') address.pop_back();
  site.base_ = address;
  site.apiKey_ = setting(connection, kApiKeySetting);
  if (site.apiKey_.empty()) throw unusable("Enter the Redmine API key");
  // The key travels in a header: anything outside visible ASCII would break or forge the request.
  if (site.apiKey_.size() > 200)
    throw unusable("The Redmine API key is too long: copy it from My account → API access key");
  for (unsigned char c : site.apiKey_)
    if (c < 0x21 || c > 0x7e)
      throw unusable("The Redmine API key contains characters Redmine keys never have: copy it again");
  return site;
}

// A base path of "/redmine" and "/issues.json" give "/redmine/issues.json". The path is taken as
// already encoded, so ids in it must have passed isPathId; query values are encoded here, so an
// '&' in a search text stays part of its value.
std::string Site::url(std::string_view path, const std::vector<std::pair<std::string, std::string>>& query) const {
  boost::urls::url u(boost::urls::parse_absolute_uri(base_).value());
  std::string full(u.encoded_path());
  full += path;
  u.set_encoded_path(full);
  for (const auto& [key, value] : query) u.params().append(boost::urls::param_view(key, value));
  return std::string(u.buffer());
}

// Leaves out '/', '.', '%' and '?', so an id cannot add a path segment or start a query.
bool isPathId(std::string_view id) {
  if (id.empty() || id.size() > 100) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '_')) return false;
  return true;
}

}  // namespace orvella::trackers::redmine
