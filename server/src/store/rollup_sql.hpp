#pragma once
// Time rollups: every entry's time summed per workspace, kind, UTC day (with its 24 hours) and 32-day block,
// so that statistics and report summaries add up a few thousand rows instead of scanning every entry.
//
// Kinds and what their `dim` holds:
//   'p' the project id ('' for none)          'u' the author's user id
//   't' one of the entry's tags                'r' "<project id>|<mask>" for billable entries with a
//                                                  project and at least one rated tag: the mask is the sum
//                                                  of the bits that rollup_rated_tags gives those tags
// Each entry adds 1 to `entries`, its whole seconds (0 while it runs) to `seconds`, 1 to `finished` once it
// has stopped, and on the day level the same seconds and count to the column of its UTC start hour
// (h0..h23, n0..n23). Entries that start outside [0, kInstantsEndMs) are not rolled up; readers scan them.
// Database triggers keep the rows exact in the transaction that changes an entry, its tags or the rated
// tags, whichever code path (or cascade) does it.
#include <cstdint>
#include <string>

#include "store/database.hpp"

namespace orvella::store::rollup_sql {

inline constexpr std::int64_t kHourMs = 3'600'000;
inline constexpr std::int64_t kDayMs = 86'400'000;
inline constexpr int kDaysPerBlock = 32;
inline constexpr std::int64_t kBlockMs = kDayMs * kDaysPerBlock;
inline constexpr int kMaxRatedTags = 62;  // bits of a BIGINT mask that stay positive

// The migration that creates the rollups, their triggers, and fills them from the entries there are.
// Released: what it returns for an engine never changes.
std::string migration(Engine engine);

// A later migration: PostgreSQL's tag triggers find their entries by id, whatever the planner knows of the
// entries table. Released: what it returns never changes.
std::string tagTriggersByIdMigration(Engine engine);

// The pieces of that migration (with the triggers as they are now), for tools that write many entries at once (the benchmark's seed): drop the
// triggers, write, then recount and put the triggers back, in one transaction.
std::string dropTriggers(Engine engine);
std::string recount();  // every workspace's rollups and rated tags, from the entries and rates there are
std::string triggers(Engine engine);

// SELECT ws, kind, dim, billable, st, sec, fin: one row per entry of `kind` ('p', 'u', 't' or 'r') among
// `source` (an SQL table expression aliased e, e.g. "time_entries e") that passes `where` (without WHERE).
std::string contributions(char kind, const std::string& source, const std::string& where);

// The rollup rows the contributions add up to: ws, kind, level, bucket, dim, billable, seconds, entries,
// finished, h0..h23, n0..n23, grouped. `sign` is +1 or -1.
std::string rollupRows(const std::string& contributions, int sign);

// The columns of time_rollups in the order rollupRows() yields them.
const std::string& columns();

}  // namespace orvella::store::rollup_sql
