#pragma once
// Hourly rates of a workspace and what they apply to, as the domain and the store pass them around.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/currency.hpp"

namespace orvella::domain {

enum class RateScope { workspace, client, project };

struct RateEntry {
  std::string id;
  RateScope scope = RateScope::workspace;
  std::optional<std::string> clientId;   // scope client
  std::optional<std::string> projectId;  // scope project
  std::optional<std::string> tagId;      // a tag rate within the client or project
  std::int64_t rate = 0;                 // minor units per hour
  std::string effectiveFrom;             // YYYY-MM-DD
};

struct ProjectInfo {
  std::optional<std::string> clientId;
  std::string currency;
};

// What the earnings of a workspace depend on, loaded once per request.
struct RateBook {
  std::string workspaceCurrency = kDefaultCurrency;
  std::map<std::string, ProjectInfo> projects;      // by project id
  std::map<std::string, std::string> clientCurrency;  // by client id
  std::vector<RateEntry> rates;  // in the order they were added
};

}  // namespace orvella::domain
