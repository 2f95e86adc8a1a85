#include "store/postgres_database.hpp"

#include <libpq-fe.h>

#include <poll.h>
#include <sys/select.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "util/metrics.hpp"

namespace orvella::store {

std::string numberPlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  char quote = 0;
  for (char ch : sql) {
    if (quote) {
      if (ch == quote) quote = 0;
      out += ch;
    } else if (ch == '\'' || ch == '"') {
      quote = ch;
      out += ch;
    } else if (ch == '?') {
      out += '$';
      out += std::to_string(++n);
    } else {
      out += ch;
    }
  }
  return out;
}

namespace {

DbError errorFrom(PGconn* conn, PGresult* res) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  std::string msg = res ? PQresultErrorMessage(res) : PQerrorMessage(conn);
  if (state) {
    if (std::strcmp(state, "23505") == 0) return DbError(DbError::Kind::uniqueViolation, msg);
    if (std::strcmp(state, "23503") == 0) return DbError(DbError::Kind::foreignKeyViolation, msg);
    if (std::strcmp(state, "23514") == 0) return DbError(DbError::Kind::checkViolation, msg);
    if (std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57P", 3) == 0)
      return DbError(DbError::Kind::unavailable, msg);
  }
  if (PQstatus(conn) != CONNECTION_OK) return DbError(DbError::Kind::unavailable, msg);
  return DbError(DbError::Kind::other, msg);
}

struct ResultGuard {
  PGresult* r;
  ~ResultGuard() { PQclear(r); }
};

class PgConnection final : public Connection {
 public:
  explicit PgConnection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw DbError(DbError::Kind::unavailable, "cannot connect to PostgreSQL: " + msg);
    }
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    executeScript("SET client_min_messages TO warning; SET TIME ZONE 'UTC';");
  }
  ~PgConnection() override { PQfinish(conn_); }

  Engine engine() const override { return Engine::postgres; }
  bool healthy() const { return PQstatus(conn_) == CONNECTION_OK; }
  // Statements that succeeded on this connection so far: a failure before the next one did nothing.
  std::uint64_t succeeded() const { return succeeded_; }
  // False when the server has closed the connection while it sat idle in the pool (a restart, a
  // terminated backend): the server says so on the socket, which libpq reads only when asked.
  bool stillOpen() {
    if (!healthy()) return false;
    pollfd p{PQsocket(conn_), POLLIN, 0};
    if (p.fd < 0) return false;
    if (::poll(&p, 1, 0) <= 0) return true;  // nothing to read: as open as can be told without a round trip
    return PQconsumeInput(conn_) == 1 && healthy() && !(p.revents & (POLLHUP | POLLERR));
  }
  void reset() {
    PQreset(conn_);
    // A new server session knows none of the statements this connection prepared.
    for (auto& [sql, st] : statements_) st.name.clear();
    prepared_ = 0;
  }

  Rows query(std::string_view sql, const std::vector<Value>& params) override {
    PGresult* res = run(sql, params);
    ResultGuard g{res};
    int status = PQresultStatus(res);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw errorFrom(conn_, res);
    ++succeeded_;
    Rows rows;
    int nr = PQntuples(res), nc = PQnfields(res);
    rows.reserve(static_cast<std::size_t>(nr));
    for (int r = 0; r < nr; ++r) {
      std::vector<Value> cells;
      cells.reserve(static_cast<std::size_t>(nc));
      for (int c = 0; c < nc; ++c) {
        if (PQgetisnull(res, r, c)) cells.emplace_back(nullptr);
        else cells.emplace_back(std::string(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c))));
      }
      rows.emplace_back(std::move(cells));
    }
    return rows;
  }

  std::int64_t execute(std::string_view sql, const std::vector<Value>& params) override {
    PGresult* res = run(sql, params);
    ResultGuard g{res};
    int status = PQresultStatus(res);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw errorFrom(conn_, res);
    ++succeeded_;
    const char* n = PQcmdTuples(res);
    return (n && *n) ? std::stoll(n) : 0;
  }

  void executeScript(std::string_view sql) override {
    std::string s(sql);
    PGresult* res = PQexec(conn_, s.c_str());
    ResultGuard g{res};
    int status = PQresultStatus(res);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw errorFrom(conn_, res);
    ++succeeded_;
  }

 private:
  struct Statement {
    std::string text;  // with $n placeholders
    std::string name;  // empty until prepared on this connection
  };

  PGresult* run(std::string_view sql, const std::vector<Value>& params) {
    auto it = statements_.find(std::string(sql));
    if (it == statements_.end()) it = statements_.emplace(std::string(sql), Statement{numberPlaceholders(sql), {}}).first;
    auto& st = it->second;
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      const auto& v = params[i];
      if (std::holds_alternative<std::nullptr_t>(v)) {
        values[i] = nullptr;
        continue;
      }
      if (auto n = std::get_if<std::int64_t>(&v)) texts[i] = std::to_string(*n);
      else if (auto d = std::get_if<double>(&v)) texts[i] = std::to_string(*d);
      else texts[i] = std::get<std::string>(v);
      values[i] = texts[i].c_str();
    }
    int n = static_cast<int>(params.size());
    // Parsing and planning cost more than running most of our statements; each connection prepares a
    // statement on first use. Lists of ids make many one-off texts, so the number prepared is bounded.
    if (st.name.empty() && prepared_ < kMaxPrepared) {
      std::string name = "s" + std::to_string(++named_);
      PGresult* prep = PQprepare(conn_, name.c_str(), st.text.c_str(), n, nullptr);
      bool ok = PQresultStatus(prep) == PGRES_COMMAND_OK;
      if (!ok) return prep;  // the caller reports the error, as it would have from running the text
      PQclear(prep);
      st.name = std::move(name);
      ++prepared_;
    }
    if (!st.name.empty())
      return PQexecPrepared(conn_, st.name.c_str(), n, values.data(), nullptr, nullptr, 0);
    return PQexecParams(conn_, st.text.c_str(), n, nullptr, values.data(), nullptr, nullptr, 0);
  }

  static constexpr int kMaxPrepared = 400;
  PGconn* conn_;
  std::unordered_map<std::string, Statement> statements_;
  int named_ = 0;
  int prepared_ = 0;
  std::uint64_t succeeded_ = 0;
};

class PostgresDatabase final : public Database {
 public:
  PostgresDatabase(std::string conninfo, int size) : conninfo_(std::move(conninfo)), capacity_(std::max(1, size)) {
    // Open one now so a wrong address fails at start, not at the first request.
    idle_.push_back(std::make_unique<PgConnection>(conninfo_));
    created_ = 1;
    metrics::instruments().dbConnections.add(1);
  }
  ~PostgresDatabase() override {
    std::lock_guard lock(mu_);
    metrics::instruments().dbConnections.add(-created_);
  }

  Engine engine() const override { return Engine::postgres; }

  std::unique_ptr<Subscription> listen(const std::string& channel,
                                       std::function<void(const std::string&)> onMessage) override;
  void notify(const std::string& channel, const std::string& payload) override {
    write([&](Connection& c) { c.query("SELECT pg_notify(?, ?)", {channel, payload}); });
  }

 protected:
  void withConnection(bool write, const std::function<void(Connection&)>& fn) override {
    for (int attempt = 0;; ++attempt) {
      std::unique_ptr<PgConnection> c = acquire();
      auto before = c->succeeded();
      try {
        runOn(*c, write, fn);
      } catch (const DbError& e) {
        // A connection that failed before any statement of this call succeeded did nothing: when the
        // server dropped it meanwhile, the call runs once more on a fresh one instead of answering 503.
        bool untouched = e.kind() == DbError::Kind::unavailable && c->succeeded() == before;
        bool broken = !c->healthy() || untouched;
        release(std::move(c), broken);
        if (untouched && attempt == 0) continue;
        throw;
      } catch (...) {
        release(std::move(c), false);
        throw;
      }
      release(std::move(c), false);
      return;
    }
  }

 private:
  static void runOn(PgConnection& c, bool write, const std::function<void(Connection&)>& fn) {
    if (!write) {
      fn(c);
      return;
    }
    c.executeScript("BEGIN");
    try {
      fn(c);
      c.executeScript("COMMIT");
    } catch (...) {
      try {
        c.executeScript("ROLLBACK");
      } catch (...) {
      }
      throw;
    }
  }

  std::unique_ptr<PgConnection> acquire() {
    auto& m = metrics::instruments();
    std::unique_lock lock(mu_);
    if (idle_.empty() && created_ >= capacity_) {
      auto since = std::chrono::steady_clock::now();
      cv_.wait(lock, [&] { return !idle_.empty() || created_ < capacity_; });
      m.dbWaits.add();
      m.dbWaitSeconds.observeMicros(static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - since).count()));
    }
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      lock.unlock();
      if (!c->stillOpen()) c->reset();
      m.dbConnectionsInUse.add(1);
      return c;
    }
    ++created_;
    lock.unlock();
    try {
      auto c = std::make_unique<PgConnection>(conninfo_);
      m.dbConnections.add(1);
      m.dbConnectionsInUse.add(1);
      return c;
    } catch (...) {
      std::lock_guard relock(mu_);
      --created_;
      cv_.notify_one();
      throw;
    }
  }

  void release(std::unique_ptr<PgConnection> c, bool broken) {
    metrics::instruments().dbConnectionsInUse.add(-1);
    if (broken) c->reset();
    {
      std::lock_guard lock(mu_);
      idle_.push_back(std::move(c));
    }
    cv_.notify_one();
  }

  std::string conninfo_;
  int capacity_;
  int created_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
};

// One dedicated connection per subscription, on its own thread: LISTEN, then wait on the socket. A dropped
// connection is reopened; messages sent while it was down are lost, which readers survive because they
// refetch state on reconnect anyway.
class PgSubscription final : public Subscription {
 public:
  PgSubscription(std::string conninfo, std::string channel, std::function<void(const std::string&)> onMessage)
      : conninfo_(std::move(conninfo)), channel_(std::move(channel)), onMessage_(std::move(onMessage)) {
    connect();  // fail loudly at start when it cannot listen at all
    thread_ = std::thread([this] { loop(); });
  }
  ~PgSubscription() override {
    stop_ = true;
    thread_.join();
    if (conn_) PQfinish(conn_);
  }

 private:
  bool connect() {
    if (conn_) PQfinish(conn_);
    conn_ = PQconnectdb(conninfo_.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    char* quoted = PQescapeIdentifier(conn_, channel_.c_str(), channel_.size());
    std::string sql = std::string("LISTEN ") + quoted;
    PQfreemem(quoted);
    PGresult* r = PQexec(conn_, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return ok;
  }

  void loop() {
    while (!stop_) {
      if (PQstatus(conn_) != CONNECTION_OK) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!stop_) connect();
        continue;
      }
      int fd = PQsocket(conn_);
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fd, &set);
      timeval tv{0, 200000};  // wake up now and then to notice stop_
      int rc = select(fd + 1, &set, nullptr, nullptr, &tv);
      if (rc < 0) continue;
      if (rc > 0 && !PQconsumeInput(conn_)) continue;  // status turns bad; reconnect next round
      while (PGnotify* n = PQnotifies(conn_)) {
        std::string payload = n->extra ? n->extra : "";
        PQfreemem(n);
        onMessage_(payload);
      }
    }
  }

  std::string conninfo_;
  std::string channel_;
  std::function<void(const std::string&)> onMessage_;
  PGconn* conn_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::unique_ptr<Subscription> PostgresDatabase::listen(const std::string& channel,
                                                       std::function<void(const std::string&)> onMessage) {
  return std::make_unique<PgSubscription>(conninfo_, channel, std::move(onMessage));
}

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& conninfo, int poolSize) {
  return std::make_unique<PostgresDatabase>(conninfo, poolSize);
}

}  // namespace orvella::store
