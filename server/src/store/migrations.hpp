#pragma once
#include <string>
#include <vector>

#include "store/database.hpp"

namespace orvella::store {

// Applies every migration newer than the database's version, each in its own transaction.
// Safe when several instances start at once against one PostgreSQL database.
void migrate(Database& db);

// The newest schema version this build knows.
int latestSchemaVersion();

// The SQLite scripts of migrations 1 to `version`, in order: applied to an empty database they build the
// schema a database at that version must have.
std::vector<std::string> sqliteMigrationScripts(int version);

}  // namespace orvella::store
