#pragma once
// A project of a workspace, as the domain and the store pass it around.
#include <optional>
#include <string>

namespace orvella::domain {

struct Project {
  std::string id;
  std::string workspaceId;
  std::string name;
  std::string color;
  std::optional<std::string> description;
  std::string currency;
  std::optional<std::string> clientId;
  bool archived = false;
};

}  // namespace orvella::domain
