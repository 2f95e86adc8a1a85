#pragma once
// Whole days of milliseconds: instants are kept as milliseconds since 1970-01-01T00:00:00Z, and a local day
// is that count shifted by the zone's offset.
#include <cstdint>

namespace orvella {

inline constexpr std::int64_t kMsPerDay = 86'400'000;

// The day since 1970-01-01 that a millisecond count falls on; before 1970 too (floor, not truncation).
constexpr std::int64_t dayOfMs(std::int64_t ms) {
  std::int64_t day = ms / kMsPerDay;
  return ms % kMsPerDay < 0 ? day - 1 : day;
}

}  // namespace orvella
