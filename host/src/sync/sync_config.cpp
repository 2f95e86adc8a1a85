/*
 * Decides whether a sync configuration is usable and converts it to and from its saved JSON form.
 * Reading checks only the shape, so a loaded value must still pass through normaliseSyncConfig.
 */
#include "sync/sync_config.hpp"

#include <boost/json/object.hpp>

namespace orvella::host {

namespace json = boost::json;

std::optional<SyncConfig> normaliseSyncConfig(std::optional<SyncConfig> config) {
  if (!config) return std::nullopt;
  const std::string& url = config->baseUrl;
  if (!(url.starts_with("http://") || url.starts_with("https://")) || config->token.empty()) return std::nullopt;
  while (!config->baseUrl.empty() && config->baseUrl.back() == '/') config->baseUrl.pop_back();
  return config;
}

// The if_ lookups give null instead of throwing, so a missing key ends in nullopt. An empty token
// is accepted here.
std::optional<SyncConfig> syncConfigFromJson(const json::value& v) {
  const auto* o = v.if_object();
  if (!o) return std::nullopt;
  const auto* url = o->if_contains("base_url");
  const auto* token = o->if_contains("token");
  if (!url || !token || !url->is_string() || !token->is_string()) return std::nullopt;
  return SyncConfig{std::string(url->as_string()), std::string(token->as_string())};
}

json::value syncConfigToJson(const SyncConfig& c) { return json::object{{"base_url", c.baseUrl}, {"token", c.token}}; }

}  // namespace orvella::host
