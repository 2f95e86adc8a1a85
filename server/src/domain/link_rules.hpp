#pragma once
// What a link to a tracker item must hold, however it arrives (linked from a row, or read from an import).
#include <string>

#include "model/time_entry.hpp"

namespace orvella::domain {

// Checks the texts, the address (opened from the entry list, so web addresses only) and the link type, and
// reads blank optional texts as none. `field` starts each message and precedes the quoted field name
// ("Row 3: link field ", "Field "). The push state is not the caller's to set and is cleared.
void checkLink(EntryLink& l, const std::string& field);

}  // namespace orvella::domain
