#pragma once
// Links from time entries to issues and projects of external trackers.
#include <vector>

#include "model/time_entry.hpp"
#include "store/database.hpp"

namespace orvella::store::links {

// Fills the links of many entries in one round trip.
void attach(Connection& c, std::vector<domain::TimeEntry>& entries);

}  // namespace orvella::store::links
