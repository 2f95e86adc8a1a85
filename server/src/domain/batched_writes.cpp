#include "domain/batched_writes.hpp"

#include <algorithm>

namespace orvella::domain {

namespace {

// Rows per step: small enough that the step which passes the budget overshoots it by little (a row of an
// import costs tens of microseconds), large enough for multi-row statements.
constexpr std::size_t kStepRows = 50;

}  // namespace

void writeInBatches(store::Database& db, std::size_t count, const BatchLimits& limits, const BatchRows& rows,
                    const BatchHooks& hooks) {
  std::size_t next = 0;
  std::size_t step = std::max<std::size_t>(1, std::min(kStepRows, limits.maxRows));
  do {
    db.write([&](store::Connection& c) {
      auto started = std::chrono::steady_clock::now();
      if (hooks.begin) hooks.begin(c);
      std::size_t from = next;
      std::size_t last = std::min(count, from + std::max<std::size_t>(1, limits.maxRows));
      while (next < last) {
        std::size_t to = std::min(last, next + step);
        rows(c, next, to);
        next = to;
        if (std::chrono::steady_clock::now() - started >= limits.budget) break;
      }
      if (next == count && hooks.end) hooks.end(c);
    });
  } while (next < count);
}

}  // namespace orvella::domain
