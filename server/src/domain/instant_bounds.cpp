/*
 * Refuses out-of-range instants and overlong periods by throwing the invalid error; accepted
 * values simply return.
 */
#include "domain/instant_bounds.hpp"

#include "domain/errors.hpp"
#include "util/days.hpp"

namespace orvella::domain {

void requireInstantInRange(std::int64_t ms, const std::string& what) {
  if (!instantInRange(ms))
    throw invalid(what + " must lie between 1970-01-01T00:00:00Z and 2099-12-31T23:59:59.999Z");
}

void requirePeriodInLimit(std::int64_t spanMs) {
  // Ten calendar years have at most 3653 days, so they fit.
  if (spanMs > 3700 * kMsPerDay) throw invalid("The period may span at most ten years");
}

}  // namespace orvella::domain
