/*
 * Both commands first turn the settings into one SQLite path and end with exit code 1 when there
 * is none. Backup leaves the data folder's lock alone, so it does not ask for the service to be
 * stopped, while restore must hold that lock before it replaces anything. What the storage calls
 * throw ends as one line on stderr and exit code 1.
 */
#include "app/backup_commands.hpp"

#include <iostream>

#include "app/data_dir.hpp"
#include "app/data_dir_lock.hpp"
#include "store/sqlite_backup.hpp"

namespace orvella::app {

namespace {

// The SQLite file the settings name, or empty with the reason printed when they name PostgreSQL.
std::string sqliteFile(const Config& config, const char* verb) {
  const std::string& url = config.databaseUrl;
  if (url.empty()) return config.sqlitePath();
  if (url.rfind("sqlite:", 0) == 0) return url.substr(7);
  // A text with neither "://" nor "=" is taken as a plain file path; an "=" marks a PostgreSQL
  // keyword string such as "host=db dbname=x".
  if (url.find("://") == std::string::npos && url.find('=') == std::string::npos) return url;
  std::cerr << "orvella-server " << verb
            << ": the service uses PostgreSQL; back it up with pg_dump and restore with pg_restore "
               "(see the README)\n";
  return {};
}

}  // namespace

int backupCommand(const Config& config, const std::string& file) {
  std::string db = sqliteFile(config, "backup");
  if (db.empty()) return 1;
  try {
    store::backupSqlite(db, file);
  } catch (const std::exception& e) {
    std::cerr << "orvella-server backup: " << e.what() << "\n";
    return 1;
  }
  std::cout << "backed up " << db << " to " << file << "\n";
  return 0;
}

int restoreCommand(const Config& config, const std::string& file) {
  std::string db = sqliteFile(config, "restore");
  if (db.empty()) return 1;
  try {
    securePrivateFolder(config.dataDir);
    // Lives until the end of the try block, so the lock is held for the whole restore.
    auto lock = DataDirLock::tryTake(config.dataDir);
    if (!lock) {
      std::cerr << "orvella-server restore: the service is running on " << config.dataDir
                << "; stop it first (systemctl stop orvella-server)\n";
      return 1;
    }
    std::string kept = store::restoreSqlite(file, db);
    std::cout << "restored " << file << " to " << db << "\n";
    if (!kept.empty()) std::cout << "the database it replaced is kept as " << kept << "\n";
  } catch (const std::exception& e) {
    std::cerr << "orvella-server restore: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace orvella::app
