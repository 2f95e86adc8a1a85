#pragma once
// Reading the time rollups (store/rollup_sql.hpp): sums of a workspace's entries per key over any stretches
// of time, exact for any bounds. Whole UTC hours come from the rollups (whole 32-day blocks and days as
// single rows, the hours at either end from the day rows' hour columns); what is left at either end inside
// an hour, and entries outside the rolled-up instants, is read from the entries themselves.
#include <compare>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::store::rollups {

struct Key {
  std::string dim;
  bool billable = true;
  auto operator<=>(const Key&) const = default;
};

struct Sum {
  std::int64_t seconds = 0;
  std::int64_t entries = 0;   // running ones included
  std::int64_t finished = 0;  // only in allTime(): the hour columns do not count it
};
using Sums = std::map<Key, Sum>;

inline constexpr std::int64_t kBeforeAll = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kAfterAll = std::numeric_limits<std::int64_t>::max();

// For each i, the sums of the entries of `kind` that start within [bounds[i], bounds[i+1]). `bounds` ascend;
// kBeforeAll and kAfterAll stand for no bound.
// `dim` set: only that key (a member's own time, through an index of the 'u' rows).
std::vector<Sums> segments(Connection& c, const std::string& workspaceId, char kind,
                           const std::vector<std::int64_t>& bounds, const std::optional<std::string>& dim = {});

// Stretches of [first span's from, last span's to) cut where the local day may change: at each span's
// start and at every local midnight of its offset. Stretch i is [bounds[i], bounds[i + 1]) on local day
// days[i] (days since 1970-01-01); neighbours may share a day.
struct LocalDays {
  std::vector<std::int64_t> bounds;
  std::vector<std::int64_t> days;
};
LocalDays localDays(const std::vector<domain::TimeZone::OffsetSpan>& spans);

// Every entry of `kind`, whenever it starts, with the count of finished ones.
Sums allTime(Connection& c, const std::string& workspaceId, char kind);

// The tags the 'r' rows know as rated, by bit; a rated tag missing here (past the bits a mask holds) means
// the 'r' rows cannot answer for the workspace.
std::map<std::int64_t, std::string> ratedTags(Connection& c, const std::string& workspaceId);

// The rows the entries add up to, compared with the stored ones. A difference names its row.
struct Difference {
  std::string workspaceId;
  char kind = 'p';
  int level = 0;
  std::int64_t bucket = 0;
  std::string dim;
  bool billable = true;
  std::string detail;
};
std::vector<Difference> verify(Connection& c, const std::string& workspaceId);

}  // namespace orvella::store::rollups
