#pragma once
// The span of time the service accepts instants in (docs/limits.md). Bounding every instant that comes in
// bounds every entry's length too, so that sums of durations and the money made from them stay far from
// the 64-bit limits; rows written before the bound existed are clamped into it where they are summed.
#include <cstdint>

namespace orvella::domain {

inline constexpr std::int64_t kEarliestInstantMs = 0;                // 1970-01-01T00:00:00Z, included
inline constexpr std::int64_t kInstantsEndMs = 4'102'444'800'000;    // 2100-01-01T00:00:00Z, excluded
inline constexpr int kEarliestYear = 1970;
inline constexpr int kLatestYear = 2099;

constexpr bool instantInRange(std::int64_t ms) { return ms >= kEarliestInstantMs && ms < kInstantsEndMs; }

}  // namespace orvella::domain
