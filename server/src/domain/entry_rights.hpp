#pragma once
// What a caller may do with a member's time entry or planned block.
#include <string>

#include "domain/workspaces.hpp"
#include "model/time_entry.hpp"
#include "store/database.hpp"

namespace orvella::domain {

enum class EntryRight { change, readOnly, hidden };

// One's own entries change with the right to track time. Another member's are hidden (answered as if they
// did not exist) from those who may not see others' time, and read-only to those who may see but not change it.
EntryRight entryRight(const WorkspaceAccess& access, const std::string& ownerId);

// The entry, locked so that a stop committing meanwhile is seen here and its end is not written back as
// none; 404 or 403 (`refusal`) when the caller may not change it.
TimeEntry changeableEntry(store::Connection& c, const WorkspaceAccess& access, const std::string& id,
                          const char* refusal);

}  // namespace orvella::domain
