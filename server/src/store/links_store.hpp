#pragma once
// Links from time entries to issues and projects of external trackers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/time_entry.hpp"
#include "store/database.hpp"

namespace orvella::store::links {

// Fills the links of many entries in one round trip.
void attach(Connection& c, std::vector<domain::TimeEntry>& entries);

std::optional<domain::EntryLink> byEntryAndInstance(Connection& c, const std::string& entryId,
                                                    const std::string& instanceId);

// The entry's link on l.instanceId (at most one) takes l's target and activity; a new one gets l.id. The
// tracker's entry id and the last push's outcome are kept: the next push moves that entry. Call with the
// entry locked, so that two writers of one entry's links run one after the other.
domain::EntryLink upsert(Connection& c, const domain::EntryLink& l, std::int64_t nowMs);

void remove(Connection& c, const std::string& linkId);

// The outcome of a push: pushed at (clearing the error), or why not (keeping when the last success was).
void recordSuccess(Connection& c, const std::string& linkId, std::int64_t pushedAtMs);
void recordFailure(Connection& c, const std::string& linkId, const std::string& error);

// What became of a tracker entry id a push created.
enum class Claim { stored, taken, gone };
// Stores id as the link's tracker entry only if it has none yet: `taken` when another push stored one first
// (its id is then in `current`), `gone` when the link no longer exists.
Claim claimExternalEntry(Connection& c, const std::string& linkId, const std::string& id,
                         std::optional<std::string>& current);
// Forgets the tracker entry id (the tracker no longer has it) unless another was stored meanwhile.
void forgetExternalEntry(Connection& c, const std::string& linkId, const std::string& id);

// Forgets the tracker entry ids of every link on the instance: they name entries of a tracker it no longer
// points at, so the next push books anew.
void forgetExternalEntriesOf(Connection& c, const std::string& instanceId);

}  // namespace orvella::store::links
