#pragma once
// The service address and session token the sync loop follows the timer with.
#include <boost/json/value.hpp>
#include <optional>
#include <string>

namespace orvella::host {

struct SyncConfig {
  std::string baseUrl;  // "http://" or "https://", no trailing "/"
  std::string token;    // never empty
  bool operator==(const SyncConfig&) const = default;
};

// A configuration counts only with an http(s) base URL and a non-empty token; every trailing "/" is dropped.
std::optional<SyncConfig> normaliseSyncConfig(std::optional<SyncConfig> config);

// The saved form {"base_url": …, "token": …}; nullopt for anything else.
std::optional<SyncConfig> syncConfigFromJson(const boost::json::value& v);
boost::json::value syncConfigToJson(const SyncConfig& c);

}  // namespace orvella::host
