#pragma once
// Counts requests per key (a client address, an e-mail address) in fixed windows; past the limit the key is
// refused until its window ends. Keys come from clients, so at most maxKeys are remembered: when a flood of
// fresh keys fills the table, the key whose window started first is forgotten first. With a shared
// database the requests are counted there instead (a sliding window), for every instance that uses it.
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "domain/shared_throttle.hpp"
#include "store/database.hpp"

namespace orvella::domain {

struct RateLimit {
  int limit = 20;
  std::int64_t windowMs = 3600LL * 1000;
  std::size_t maxKeys = 100000;
};

// Instances that share a PostgreSQL database share its throttles; an embedded SQLite database has one
// instance, which counts in memory. Pass the result as a limiter's `shared` database.
store::Database* sharedThrottles(store::Database& db);

// "Try again in 5 minutes." for a wait of that many seconds (at least a minute), for 429 messages.
std::string tryAgainIn(std::int64_t seconds);

class RateLimiter {
 public:
  explicit RateLimiter(RateLimit limit) : limit_(limit) {}
  // `scope` names this limiter's events in the shared database.
  RateLimiter(RateLimit limit, store::Database* shared, const std::string& scope) : limit_(limit) {
    if (shared) shared_.emplace(*shared, scope, limit.limit, limit.windowMs);
  }
  // Counts one request of `key` and returns 0 when it is allowed; otherwise counts nothing and returns the
  // seconds until the key's window ends.
  std::int64_t take(const std::string& key, std::int64_t now);
  std::size_t size();

 private:
  struct Slot {
    std::string key;
    std::int64_t start;
    int count;
  };
  void forgetExpired(std::int64_t now);
  RateLimit limit_;
  std::optional<SharedThrottle> shared_;
  std::mutex mu_;
  std::list<Slot> slots_;  // oldest window first
  std::unordered_map<std::string, std::list<Slot>::iterator> byKey_;
};

}  // namespace orvella::domain
