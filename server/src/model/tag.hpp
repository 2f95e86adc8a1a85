#pragma once
// A tag of a workspace, as the domain and the store pass it around.
#include <cstdint>
#include <string>

namespace orvella::domain {

struct Tag {
  std::string id;
  std::string workspaceId;
  std::string name;
  std::string color;
  std::int64_t createdAt = 0;  // UTC ms
};

}  // namespace orvella::domain
