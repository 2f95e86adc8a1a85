/*
 * Chooses the engine by the form of the URL and returns the database only once migrate has run on
 * it, so callers start on a migrated schema.
 */
#include "store/database.hpp"
#include "store/migrations.hpp"
#include "store/postgres_database.hpp"
#include "store/sqlite_database.hpp"

namespace orvella::store {

std::unique_ptr<Database> openDatabase(const DatabaseOptions& options) {
  const std::string& url = options.url;
  std::unique_ptr<Database> db;
  if (url.rfind("postgres://", 0) == 0 || url.rfind("postgresql://", 0) == 0 || url.rfind("host=", 0) == 0 ||
      url.find(" dbname=") != std::string::npos) {
    db = openPostgres(url, options.poolSize);
  } else {
    // Both "sqlite:data.db" and plain "data.db" give the path data.db.
    std::string path = url.rfind("sqlite:", 0) == 0 ? url.substr(7) : url;
    db = openSqlite(path, options.poolSize);
  }
  migrate(*db);
  return db;
}

}  // namespace orvella::store
