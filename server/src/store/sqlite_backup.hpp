#pragma once
// Copies of the embedded SQLite database: taken while the service runs, put back while it is stopped.
#include <string>

namespace orvella::store {

// Writes a consistent copy of the database at `databasePath` to `destination` with SQLite's online backup
// API, in one read transaction: writers carry on meanwhile (WAL), and the copy is the database as it was
// when the backup began. The copy appears under its name only once complete. Throws std::runtime_error.
void backupSqlite(const std::string& databasePath, const std::string& destination);

// Throws std::runtime_error saying why `path` cannot be restored: not an SQLite database, not one of ours,
// from a newer version of the service, or damaged.
void checkRestorable(const std::string& path);

// Replaces the database at `databasePath` with the copy at `backup` (checked first). The database that
// was there is kept beside it under the returned name (empty when there was none). The caller makes sure
// no service uses the database.
std::string restoreSqlite(const std::string& backup, const std::string& databasePath);

}  // namespace orvella::store
