#pragma once
// Checking incoming instants against the accepted span (model/instant_bounds.hpp).
#include <cstdint>
#include <string>

#include "model/instant_bounds.hpp"

namespace orvella::domain {

// 400 (invalid) unless the instant is inside the range; `what` starts the message ("Field 'startTime'").
void requireInstantInRange(std::int64_t ms, const std::string& what);

// 400 (invalid) when a period asked for spans more than about ten years: what one request may sum.
void requirePeriodInLimit(std::int64_t spanMs);

}  // namespace orvella::domain
