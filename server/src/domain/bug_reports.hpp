#pragma once
// Bug reports users send from the app, read by administrators.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/rate_limiter.hpp"
#include "model/records.hpp"
#include "store/database.hpp"

namespace orvella::domain {

struct BugReport {
  std::string id;
  std::string userName;
  std::string userEmail;
  std::string description;
  std::optional<std::string> pageUrl;
  std::optional<std::string> claritySessionUrl;
  std::int64_t createdAt = 0;
};

struct NewBugReport {
  std::string description;
  std::optional<std::string> pageUrl;
  std::optional<std::string> claritySessionUrl;
};

class BugReportService {
 public:
  explicit BugReportService(store::Database& db);

  // At most kPerUserPerHour reports of one user within an hour; past that a 429 until the hour is over.
  BugReport submit(const User& reporter, const NewBugReport& report);
  // The newest reports (at most kListLimit), for administrators.
  std::vector<BugReport> list();

  static constexpr std::int64_t kListLimit = 1000;
  // A person with a real problem writes a few; hundreds are a script, and would bury the others in the
  // administrators' list.
  static constexpr int kPerUserPerHour = 10;

 private:
  store::Database& db_;
  RateLimiter perUser_;
};

}  // namespace orvella::domain
