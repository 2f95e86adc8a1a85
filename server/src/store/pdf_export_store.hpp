#pragma once
// Single-use tokens of the PDF export: what the print view may read, stored under the token's hash.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace orvella::store::pdf_export {

struct Grant {
  std::string workspaceId, userId;  // the user who asked for the PDF
  std::vector<std::string> entryIds;
  std::string dateFrom, dateTo;  // YYYY-MM-DD
  std::string timeZone;
  std::int64_t expiresAt = 0;
};

void insert(Connection& c, const std::string& tokenHash, const Grant& g, std::int64_t now);
// Marks the grant used and returns it, when it exists, is unused and has not expired.
std::optional<Grant> consume(Connection& c, const std::string& tokenHash, std::int64_t now);
bool used(Connection& c, const std::string& tokenHash);
void removeExpired(Connection& c, std::int64_t now);

}  // namespace orvella::store::pdf_export
