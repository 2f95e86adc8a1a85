#pragma once
// The storage seam: one small SQL interface with one implementation per engine (SQLite, PostgreSQL).
// Repositories write their SQL once with "?" placeholders in the dialect both engines share; the
// PostgreSQL connection renumbers them. All values travel as parameters, never inside the SQL text.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvella::store {

enum class Engine { sqlite, postgres };

using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

Value nullable(const std::optional<std::string>& v);
Value nullable(const std::optional<std::int64_t>& v);
inline Value boolean(bool b) { return std::int64_t{b ? 1 : 0}; }

class Row {
 public:
  explicit Row(std::vector<Value> cells) : cells_(std::move(cells)) {}
  std::size_t size() const { return cells_.size(); }
  bool isNull(std::size_t i) const;
  std::string text(std::size_t i) const;
  std::optional<std::string> optText(std::size_t i) const;
  std::int64_t integer(std::size_t i) const;
  std::optional<std::int64_t> optInteger(std::size_t i) const;
  double real(std::size_t i) const;
  bool boolean(std::size_t i) const;

 private:
  std::vector<Value> cells_;
};

using Rows = std::vector<Row>;

class DbError : public std::runtime_error {
 public:
  enum class Kind { uniqueViolation, foreignKeyViolation, checkViolation, unavailable, other };
  DbError(Kind kind, std::string message) : std::runtime_error(std::move(message)), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Engine engine() const = 0;
  virtual Rows query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  // Returns the number of rows changed.
  virtual std::int64_t execute(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  // Several statements without parameters (migrations only).
  virtual void executeScript(std::string_view sql) = 0;

  std::optional<Row> queryOne(std::string_view sql, const std::vector<Value>& params = {});
};

// A running subscription to cross-instance messages; destroying it stops listening.
class Subscription {
 public:
  virtual ~Subscription() = default;
};

class Database {
 public:
  virtual ~Database() = default;
  virtual Engine engine() const = 0;

  // Messages between server instances that share this database (PostgreSQL LISTEN/NOTIFY). An embedded
  // SQLite database serves one instance only, so there it is nothing: listen() gives nullptr.
  virtual std::unique_ptr<Subscription> listen(const std::string& channel,
                                               std::function<void(const std::string& payload)> onMessage) {
    return nullptr;
  }
  virtual void notify(const std::string& channel, const std::string& payload) {}

  // Runs fn inside one transaction on a connection that may write; commits when fn returns, rolls back when it throws.
  template <class F>
  auto write(F&& fn) -> decltype(fn(std::declval<Connection&>())) {
    return run<decltype(fn(std::declval<Connection&>()))>(true, std::forward<F>(fn));
  }
  // Runs fn on a connection for reading, outside any explicit transaction.
  template <class F>
  auto read(F&& fn) -> decltype(fn(std::declval<Connection&>())) {
    return run<decltype(fn(std::declval<Connection&>()))>(false, std::forward<F>(fn));
  }

 protected:
  virtual void withConnection(bool write, const std::function<void(Connection&)>& fn) = 0;

 private:
  template <class R, class F>
  R run(bool write, F&& fn) {
    if constexpr (std::is_void_v<R>) {
      withConnection(write, [&](Connection& c) { fn(c); });
    } else {
      std::optional<R> out;
      withConnection(write, [&](Connection& c) { out.emplace(fn(c)); });
      return std::move(*out);
    }
  }
};

struct DatabaseOptions {
  std::string url;   // "sqlite:<path>" or a file path, or "postgres://..." / "postgresql://..."
  int poolSize = 4;  // readers for SQLite, connections for PostgreSQL
};

// Opens the engine the URL names and applies pending migrations.
std::unique_ptr<Database> openDatabase(const DatabaseOptions& options);

}  // namespace orvella::store
