#pragma once
// What one link of a finished entry books on its tracker: target, hours, day, activity, comment and custom
// field values, from the entry, the link and the instance's mappings.
#include <optional>
#include <string>

#include "domain/issue_tracker.hpp"
#include "model/integration.hpp"
#include "model/time_entry.hpp"
#include "model/time_zone.hpp"

namespace orvella::domain {

// The link's own activity; else the first of the entry's tags (in its order) that the instance maps to an
// activity; else the default activities for the entry's project, its workspace, then the instance's fallback
// (the first of those present decides, even when it is not a usable id).
std::optional<std::int64_t> pushActivity(const TimeEntry& e, const EntryLink& l, const IntegrationInstance& instance);

// zone: the day the time is booked on is the entry's start date there.
TrackerTimeEntry pushedTime(const TimeEntry& e, const EntryLink& l, const IntegrationInstance& instance,
                            const TimeZone& zone);

}  // namespace orvella::domain
