#pragma once
// Rate histories: listing, adding and deleting the entries of the workspace, a client or a project, and
// the tag rates within a client or project. Reading is for every member; changes need editResources
// (client and project rates) or updateWorkspace (workspace rates).
#include <optional>
#include <string>
#include <vector>

#include "domain/earnings.hpp"
#include "domain/workspaces.hpp"
#include "store/database.hpp"

namespace orvella::domain {

// Whose history: the workspace itself, or one of its clients or projects.
struct RateOwner {
  RateScope scope = RateScope::workspace;
  std::string id;  // client or project id; the workspace's id for the workspace
};

struct NewRate {
  std::int64_t rate = 0;                  // minor units per hour
  std::string effectiveFrom;              // YYYY-MM-DD
  std::optional<std::string> tagId;       // set for a tag rate
};

// Money stays far below what 64-bit sums of a lifetime of hours could overflow.
inline constexpr std::int64_t kMaxRate = 1'000'000'000'000;

class RateService {
 public:
  explicit RateService(store::Database& db) : db_(db) {}

  // Newest effectiveFrom first. tagRates selects the owner's tag rates instead of its own.
  std::vector<RateEntry> list(const WorkspaceAccess& access, const RateOwner& owner, bool tagRates);
  RateEntry add(const WorkspaceAccess& access, const RateOwner& owner, const NewRate& rate);
  void remove(const WorkspaceAccess& access, const RateOwner& owner, bool tagRate, const std::string& rateId);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
