#include "store/sqlite_backup.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "store/migrations.hpp"

namespace orvella::store {

namespace fs = std::filesystem;

namespace {

class Handle {
 public:
  Handle(const std::string& path, int flags) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      throw std::runtime_error("cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, 10000);
  }
  ~Handle() { sqlite3_close(db_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  sqlite3* get() const { return db_; }

  // The first column of the first row as text; nullopt-like empty string with found=false when no row.
  bool scalar(const char* sql, std::string& out) const {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    int rc = sqlite3_step(st);
    bool found = rc == SQLITE_ROW;
    if (found && sqlite3_column_text(st, 0)) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    std::string err = rc == SQLITE_ROW || rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    if (!err.empty()) throw std::runtime_error(err);
    return found;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Copies every page of `from` into `to` in one step, so the copy is one snapshot of the source.
void copyAll(sqlite3* from, sqlite3* to) {
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (!b) throw std::runtime_error(std::string("backup could not start: ") + sqlite3_errmsg(to));
  int rc;
  do {
    rc = sqlite3_backup_step(b, -1);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("backup failed: ") + sqlite3_errstr(rc));
}

bool hasSqliteHeader(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  char head[16] = {};
  f.read(head, sizeof head);
  return f.gcount() == 16 && std::string(head, 16) == std::string("SQLite format 3\0", 16);
}

std::string stamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y%m%dT%H%M%SZ", &tm);
  return out;
}

void removeSidecars(const fs::path& db) {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(fs::path(db.string() + suffix));
}

}  // namespace

void backupSqlite(const std::string& databasePath, const std::string& destination) {
  if (!fs::exists(databasePath)) throw std::runtime_error("no database at " + databasePath);
  fs::path dest(destination);
  fs::path partial = dest;
  partial += ".partial";
  fs::remove(partial);
  removeSidecars(partial);
  {
    Handle source(databasePath, SQLITE_OPEN_READONLY);
    Handle copy(partial.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    copyAll(source.get(), copy.get());
    // A single file that opens anywhere, whatever journal the service uses.
    std::string mode;
    copy.scalar("PRAGMA journal_mode=DELETE", mode);
  }
  fs::rename(partial, dest);
}

void checkRestorable(const std::string& path) {
  if (!fs::is_regular_file(path)) throw std::runtime_error(path + " is not a file");
  if (!hasSqliteHeader(path)) throw std::runtime_error(path + " is not an SQLite database");
  Handle db(path, SQLITE_OPEN_READONLY);
  std::string text;
  if (!db.scalar("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'", text) ||
      !db.scalar("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'users'", text))
    throw std::runtime_error(path + " is not an Orvella database");
  db.scalar("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", text);
  int version = std::stoi(text);
  if (version > latestSchemaVersion())
    throw std::runtime_error(path + " comes from a newer Orvella (schema " + std::to_string(version) +
                             ", this one knows up to " + std::to_string(latestSchemaVersion()) +
                             "); restore it with that version or newer");
  db.scalar("PRAGMA quick_check", text);
  if (text != "ok") throw std::runtime_error(path + " is damaged: " + text);
}

std::string restoreSqlite(const std::string& backup, const std::string& databasePath) {
  checkRestorable(backup);
  fs::path db(databasePath);
  fs::create_directories(db.parent_path().empty() ? fs::path(".") : db.parent_path());
  fs::path incoming = db;
  incoming += ".restoring";
  fs::remove(incoming);
  removeSidecars(incoming);
  {
    Handle source(backup, SQLITE_OPEN_READONLY);
    Handle copy(incoming.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    copyAll(source.get(), copy.get());
  }
  std::string kept;
  if (fs::exists(db)) {
    // Opening and closing the old database folds its write-ahead log back in, so the kept file is whole.
    { Handle old(db.string(), SQLITE_OPEN_READWRITE); }
    fs::path aside = db;
    aside += ".before-restore-" + stamp();
    fs::rename(db, aside);
    removeSidecars(db);
    kept = aside.string();
  }
  fs::rename(incoming, db);
  return kept;
}

}  // namespace orvella::store
