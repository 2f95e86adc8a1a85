#pragma once
// Rate histories of a workspace, its clients and projects, and the tag rates within clients and projects.
#include <optional>
#include <string>
#include <vector>

#include "model/rate_book.hpp"
#include "store/database.hpp"

namespace orvella::store::rates {

// Everything earnings depend on for one workspace.
domain::RateBook rateBook(Connection& c, const std::string& workspaceId);

// Whose rates a list or a change concerns. ownerId is the client or project id (empty for the workspace).
struct Owner {
  std::string workspaceId;
  domain::RateScope scope = domain::RateScope::workspace;
  std::string ownerId;
};

// The owner's own rates (tagRates false) or its tag rates (true), newest effectiveFrom first.
std::vector<domain::RateEntry> list(Connection& c, const Owner& owner, bool tagRates);
void insert(Connection& c, const Owner& owner, const domain::RateEntry& rate, std::int64_t now);
// Deletes the entry only when it is of that owner and of that kind; false when there was none.
bool remove(Connection& c, const Owner& owner, bool tagRate, const std::string& rateId);

// Whether the id names a project, client or tag of that workspace.
bool projectInWorkspace(Connection& c, const std::string& workspaceId, const std::string& projectId);
bool clientInWorkspace(Connection& c, const std::string& workspaceId, const std::string& clientId);
bool tagInWorkspace(Connection& c, const std::string& workspaceId, const std::string& tagId);

}  // namespace orvella::store::rates
