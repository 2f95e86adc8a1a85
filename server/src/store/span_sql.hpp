#pragma once
// SQL for the length of a stored span (an entry's or a planned block's start_time to end_time).
#include <string>
#include <string_view>

#include "model/instant_bounds.hpp"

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

}  // namespace orvella::store
