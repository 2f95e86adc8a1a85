#pragma once
// A long write cut into transactions that each hold the write lock for a bounded time, so that other
// writers get in between them. What the transactions write becomes visible one after the other: callers
// that must look all-or-nothing keep their own record of what to take away (see domain/import.cpp).
#include <chrono>
#include <cstddef>
#include <functional>

#include "store/database.hpp"

namespace orvella::domain {

struct BatchLimits {
  std::size_t maxRows = 2000;                  // rows per transaction
  std::chrono::milliseconds budget{50};        // a transaction ends at the first step past this time
};

// Writes rows [from, to) of the whole; called with at most a few hundred rows at a time.
using BatchRows = std::function<void(store::Connection&, std::size_t from, std::size_t to)>;

// First thing in every transaction (may throw to stop), and last thing in the one that ends the rows.
struct BatchHooks {
  std::function<void(store::Connection&)> begin;
  std::function<void(store::Connection&)> end;
};

// Runs rows over [0, count) in as many write transactions as the limits ask for; with no rows, one
// transaction runs the hooks. A throw stops it: earlier transactions stay committed.
void writeInBatches(store::Database& db, std::size_t count, const BatchLimits& limits, const BatchRows& rows,
                    const BatchHooks& hooks = {});

}  // namespace orvella::domain
