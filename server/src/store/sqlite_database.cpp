#include "store/sqlite_database.hpp"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "util/fifo_mutex.hpp"
#include "util/metrics.hpp"

namespace orvella::store {

namespace {

DbError errorFrom(sqlite3* db, int rc) {
  int ext = sqlite3_extended_errcode(db);
  std::string msg = sqlite3_errmsg(db);
  switch (ext) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return DbError(DbError::Kind::uniqueViolation, msg);
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      return DbError(DbError::Kind::foreignKeyViolation, msg);
    case SQLITE_CONSTRAINT_CHECK:
      return DbError(DbError::Kind::checkViolation, msg);
    default:
      break;
  }
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return DbError(DbError::Kind::unavailable, msg);
  return DbError(DbError::Kind::other, msg);
}

class SqliteConnection final : public Connection {
 public:
  SqliteConnection(const std::string& path, bool readOnly) {
    int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    flags |= SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DbError(DbError::Kind::unavailable, "cannot open SQLite database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
    // The log is copied into the database (and synced) once it holds 8000 pages (32 MiB), not SQLite's 1000:
    // an import in many short transactions rewrites the same pages in each, and a checkpoint every few of
    // them made it a third slower than one long transaction; a page rewritten meanwhile is copied once.
    if (!readOnly) executeScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=8000;");
    // Reading through a memory map spares a copy per page and the per-connection cache misses of scans
    // over a large history; the map is address space shared with the OS page cache, not memory per connection.
    executeScript("PRAGMA foreign_keys=ON; PRAGMA mmap_size=1073741824;");
  }
  ~SqliteConnection() override {
    for (auto& [sql, st] : cache_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }

  Engine engine() const override { return Engine::sqlite; }

  Rows query(std::string_view sql, const std::vector<Value>& params) override {
    sqlite3_stmt* st = prepare(sql, params);
    Rows rows;
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        auto err = errorFrom(db_, rc);
        sqlite3_reset(st);
        throw err;
      }
      int n = sqlite3_column_count(st);
      std::vector<Value> cells;
      cells.reserve(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(st, i)) {
          case SQLITE_INTEGER: cells.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(st, i))); break;
          case SQLITE_FLOAT: cells.emplace_back(sqlite3_column_double(st, i)); break;
          case SQLITE_NULL: cells.emplace_back(nullptr); break;
          default: {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            cells.emplace_back(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
          }
        }
      }
      rows.emplace_back(std::move(cells));
    }
    sqlite3_reset(st);
    return rows;
  }

  std::int64_t execute(std::string_view sql, const std::vector<Value>& params) override {
    sqlite3_stmt* st = prepare(sql, params);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      auto err = errorFrom(db_, rc);
      sqlite3_reset(st);
      throw err;
    }
    sqlite3_reset(st);
    return sqlite3_changes64(db_);
  }

  void executeScript(std::string_view sql) override {
    std::string s(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      std::string msg = err ? err : "error";
      sqlite3_free(err);
      auto e = errorFrom(db_, rc);
      throw DbError(e.kind(), msg);
    }
  }

 private:
  sqlite3_stmt* prepare(std::string_view sql, const std::vector<Value>& params) {
    auto it = cache_.find(std::string(sql));
    sqlite3_stmt* st = nullptr;
    if (it != cache_.end()) {
      st = it->second;
    } else {
      int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
      if (rc != SQLITE_OK) throw errorFrom(db_, rc);
      cache_.emplace(std::string(sql), st);
    }
    sqlite3_clear_bindings(st);
    int i = 1;
    for (const auto& v : params) {
      if (std::holds_alternative<std::nullptr_t>(v)) sqlite3_bind_null(st, i);
      else if (auto n = std::get_if<std::int64_t>(&v)) sqlite3_bind_int64(st, i, *n);
      else if (auto d = std::get_if<double>(&v)) sqlite3_bind_double(st, i, *d);
      else {
        const auto& s = std::get<std::string>(v);
        sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      }
      ++i;
    }
    return st;
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// SQLite's memory statistics take one process-wide mutex on every allocation, which the reader threads
// would contend on. Only possible before SQLite initialises; later it is simply left as it is.
void disableMemoryStatistics() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(const std::string& path, int readers) : writer_((disableMemoryStatistics(), path), false) {
    for (int i = 0; i < std::max(1, readers); ++i) {
      auto c = std::make_unique<SqliteConnection>(path, false);
      idle_.push_back(c.get());
      readers_.push_back(std::move(c));
    }
    metrics::instruments().dbConnections.add(static_cast<std::int64_t>(readers_.size()) + 1);
  }
  ~SqliteDatabase() override {
    metrics::instruments().dbConnections.add(-static_cast<std::int64_t>(readers_.size()) - 1);
  }

  Engine engine() const override { return Engine::sqlite; }

 protected:
  void withConnection(bool write, const std::function<void(Connection&)>& fn) override {
    auto& m = metrics::instruments();
    if (write) {
      std::unique_lock lock(writeMu_, std::try_to_lock);
      if (!lock.owns_lock()) {
        auto since = std::chrono::steady_clock::now();
        lock.lock();
        recordWait(since);
      }
      m.dbConnectionsInUse.add(1);
      struct Done {
        ~Done() { metrics::instruments().dbConnectionsInUse.add(-1); }
      } done;
      writer_.execute("BEGIN IMMEDIATE", {});
      try {
        fn(writer_);
        writer_.execute("COMMIT", {});
      } catch (...) {
        try {
          writer_.executeScript("ROLLBACK");
        } catch (...) {
        }
        throw;
      }
      return;
    }
    SqliteConnection* c;
    {
      std::unique_lock lock(readMu_);
      if (idle_.empty()) {
        auto since = std::chrono::steady_clock::now();
        readCv_.wait(lock, [&] { return !idle_.empty(); });
        recordWait(since);
      }
      c = idle_.back();
      idle_.pop_back();
    }
    m.dbConnectionsInUse.add(1);
    struct Return {
      SqliteDatabase* self;
      SqliteConnection* c;
      ~Return() {
        metrics::instruments().dbConnectionsInUse.add(-1);
        {
          std::lock_guard lock(self->readMu_);
          self->idle_.push_back(c);
        }
        self->readCv_.notify_one();
      }
    } giveBack{this, c};
    // One snapshot for every query of a read, so a page and its total, or a report and its sums, agree
    // even while someone writes.
    c->execute("BEGIN", {});
    try {
      fn(*c);
    } catch (...) {
      try {
        c->executeScript("ROLLBACK");
      } catch (...) {
      }
      throw;
    }
    c->execute("COMMIT", {});
  }

 private:
  static void recordWait(std::chrono::steady_clock::time_point since) {
    auto& m = metrics::instruments();
    m.dbWaits.add();
    m.dbWaitSeconds.observeMicros(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - since).count()));
  }

  // In order of arrival: between the transactions of a long import, the writers that queued get their turn.
  util::FifoMutex writeMu_;
  SqliteConnection writer_;
  std::mutex readMu_;
  std::condition_variable readCv_;
  std::vector<std::unique_ptr<SqliteConnection>> readers_;
  std::vector<SqliteConnection*> idle_;
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& path, int readers) {
  return std::make_unique<SqliteDatabase>(path, readers);
}

}  // namespace orvella::store
