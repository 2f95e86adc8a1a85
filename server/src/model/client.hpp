#pragma once
// A client of a workspace, as the domain and the store pass it around.
#include <optional>
#include <string>

namespace orvella::domain {

struct Client {
  std::string id;
  std::string workspaceId;
  std::string name;
  std::string color;
  std::optional<std::string> description;
  std::string currency;
};

}  // namespace orvella::domain
