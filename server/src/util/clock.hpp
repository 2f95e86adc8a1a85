#pragma once
#include <chrono>
#include <cstdint>

namespace orvella {

// UTC milliseconds since the epoch: how instants are stored.
inline std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace orvella
