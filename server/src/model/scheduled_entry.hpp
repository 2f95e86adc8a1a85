#pragma once
// A planned block of time, as the domain and the store pass it around.
#include <cstdint>
#include <optional>
#include <string>

namespace orvella::domain {

struct ScheduledEntry {
  std::string id;
  std::string workspaceId;
  std::string userId;
  std::optional<std::string> description;
  std::optional<std::string> projectId;
  std::optional<std::string> projectName;   // with projectId, for display
  std::optional<std::string> projectColor;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;

  std::int64_t durationSeconds() const { return (endMs - startMs) / 1000; }
};

}  // namespace orvella::domain
