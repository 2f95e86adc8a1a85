#pragma once
#include "store/database.hpp"

namespace orvella::store {

// Applies every migration newer than the database's version, each in its own transaction.
// Safe when several instances start at once against one PostgreSQL database.
void migrate(Database& db);

// The newest schema version this build knows.
int latestSchemaVersion();

}  // namespace orvella::store
