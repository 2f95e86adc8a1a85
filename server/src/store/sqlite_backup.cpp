#include "store/sqlite_backup.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <vector>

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
  void exec(const std::string& sql) const {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string why = err ? err : "unknown error";
      sqlite3_free(err);
      throw std::runtime_error(why);
    }
  }
  // Every row's columns as text (NULL as empty).
  std::vector<std::vector<std::string>> rows(const std::string& sql) const {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    std::vector<std::vector<std::string>> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      auto& row = out.emplace_back();
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        auto* t = sqlite3_column_text(st, i);
        row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
      }
    }
    std::string err = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    if (!err.empty()) throw std::runtime_error(err);
    return out;
  }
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

// What a schema consists of, as far as the service relies on it: each table with its columns, and each
// index and trigger by name. Parts of a table SQLite adds itself (sqlite_*) are left out.
std::set<std::string> schemaOf(const Handle& db) {
  std::set<std::string> out;
  for (const auto& r : db.rows("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name")) {
    out.insert(r[0] + " " + r[1]);
    if (r[0] != "table") continue;
    for (const auto& col : db.rows("SELECT name FROM pragma_table_info('" + r[1] + "')"))
      out.insert("column " + r[1] + "." + col[0]);
  }
  return out;
}

// The schema a database at `version` has when every migration up to it ran, built in memory.
std::set<std::string> expectedSchema(int version) {
  Handle reference(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  for (const auto& script : sqliteMigrationScripts(version)) reference.exec(script);
  return schemaOf(reference);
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
  // A file with the two tables above but not the rest would be put in place and then stop the service
  // from starting: it must hold what every migration up to its version built, and record each of them.
  std::string steps =
      "SELECT COUNT(DISTINCT version) FROM schema_migrations WHERE version BETWEEN 1 AND " + std::to_string(version);
  db.scalar(steps.c_str(), text);
  if (version < 1 || std::stoi(text) != version)
    throw std::runtime_error(path + " is not a whole Orvella database: its list of schema steps has gaps");
  auto have = schemaOf(db);
  std::vector<std::string> missing;
  for (const auto& part : expectedSchema(version))
    if (!have.count(part)) missing.push_back(part);
  if (!missing.empty()) {
    // A missing table says the most; its columns and indexes follow from it.
    std::stable_partition(missing.begin(), missing.end(), [](const std::string& m) { return m.rfind("table ", 0) == 0; });
    std::string list;
    for (std::size_t i = 0; i < missing.size() && i < 5; ++i) list += (i ? ", " : "") + missing[i];
    if (missing.size() > 5) list += " and " + std::to_string(missing.size() - 5) + " more";
    throw std::runtime_error(path + " is not a whole Orvella database (schema " + std::to_string(version) +
                             "): it lacks " + list);
  }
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
    // Two restores within one second must not overwrite the copy the first one kept.
    fs::path aside = db;
    aside += ".before-restore-" + stamp();
    for (int n = 2; fs::exists(aside) || fs::exists(aside.string() + "-wal"); ++n) {
      aside = db;
      aside += ".before-restore-" + stamp() + "-" + std::to_string(n);
    }
    fs::rename(db, aside);
    removeSidecars(db);
    kept = aside.string();
  }
  fs::rename(incoming, db);
  return kept;
}

}  // namespace orvella::store
