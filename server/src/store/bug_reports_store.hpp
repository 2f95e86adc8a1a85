/*
 * Declares the bug report record and the functions that store and list it; one struct serves both
 * directions, though storing uses only part of it.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace orvella::store::bug_reports {

struct BugReportRow {
  std::string id;
  std::string userId;
  // This and userEmail are filled by list() and not stored with the report.
  std::string userName;
  std::string userEmail;
  std::string description;
  std::optional<std::string> pageUrl;
  std::optional<std::string> claritySessionUrl;
  std::int64_t createdAt = 0;
};

void insert(Connection& c, const BugReportRow& r);
// Newest first, with the reporter's present name and address.
std::vector<BugReportRow> list(Connection& c, std::int64_t limit);

}  // namespace orvella::store::bug_reports
