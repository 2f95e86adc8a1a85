#pragma once
// SQL over stored spans (an entry's or a planned block's start_time to end_time): their length, and the
// local day they start on.
#include <string>
#include <string_view>
#include <vector>

#include "model/instant_bounds.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::store {

// Milliseconds from start to end with both ends clamped into the accepted instants. Rows written before
// the service bounded instants may span millennia; clamped, no row adds more than 130 years, so sums of
// whole seconds over any number of rows a database can hold stay within a BIGINT (of milliseconds they
// would not: two million such rows overflow). `prefix` qualifies the columns ("e.").
inline std::string clampedSpanMs(std::string_view prefix) {
  auto clamp = [&](const char* column) {
    std::string c = std::string(prefix) + column;
    std::string lo = std::to_string(domain::kEarliestInstantMs), hi = std::to_string(domain::kInstantsEndMs);
    return "CASE WHEN " + c + " < " + lo + " THEN " + lo + " WHEN " + c + " > " + hi + " THEN " + hi + " ELSE " + c +
           " END";
  };
  return "((" + clamp("end_time") + ") - (" + clamp("start_time") + "))";
}

// The local day number (days since 1970-01-01) of the instant in `column`, for instants inside the spans
// (consecutive, at least one): within a stretch of constant UTC offset a local day is plain integer
// arithmetic, so one CASE over the stretches cuts days in the caller's zone, DST changes included. Appends
// its parameters to `params`: placeholders bind in text order, so call it where its text goes.
std::string localDaySql(std::string_view column, const std::vector<domain::TimeZone::OffsetSpan>& spans,
                        std::vector<Value>& params);

}  // namespace orvella::store
