#pragma once
// Earnings of billable time: hours × the hourly rate in force on the entry's local start date.
// Which rate: a tag rate within the entry's project, else the project rate, else a tag rate within the
// project's client, else the client rate, else the workspace rate; among several tag rates at one level
// the highest. The amount is in the currency of the level that supplied the rate (tag rates within a
// project or client: that project's or client's currency). Pure: every view that shows money uses it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/rate_book.hpp"

namespace orvella::domain {

struct CurrencyTotal {
  std::string currency;
  std::int64_t total = 0;  // minor units
};

struct BillableWork {
  std::optional<std::string> projectId;
  std::vector<std::string> tagIds;
  std::string startDate;  // YYYY-MM-DD in the caller's zone
  std::int64_t seconds = 0;
  bool billable = true;
};

// The rate and currency that apply to one piece of work; nullopt for non-billable work and when no level
// has a rate in force. Within one level's history the entry with the latest effectiveFrom not after the
// work's date is in force; of two entries with the same date, the one later in `rates` wins.
struct AppliedRate {
  std::int64_t rate = 0;
  std::string currency;
};
std::optional<AppliedRate> applicableRate(const RateBook& book, const BillableWork& work);

// Sum per currency, in order of first appearance; non-billable work and work without a rate add nothing
// (a rate of 0 does add its currency, with 0). Amounts round half up to the nearest minor unit per piece
// of work.
std::vector<CurrencyTotal> earnings(const RateBook& book, const std::vector<BillableWork>& work);

}  // namespace orvella::domain
