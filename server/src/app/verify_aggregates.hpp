#pragma once
// `orvella-server verify-aggregates`: recomputes every workspace's time rollups from its entries and
// reports each row that differs from the stored one.
#include <iosfwd>

#include "store/database.hpp"

namespace orvella::app {

// Exit codes: 0 all exact, 1 differences found (listed on `out`).
int verifyAggregatesCommand(store::Database& db, std::ostream& out);

}  // namespace orvella::app
