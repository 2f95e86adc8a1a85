#pragma once
// A sliding-window throttle whose events live in the database, so that every instance of the service that
// shares one PostgreSQL database counts the same attempts: behind a load balancer, a client cannot get
// N times the limit by reaching N instances.
#include <atomic>
#include <cstdint>
#include <string>

#include "store/database.hpp"

namespace orvella::domain {

class SharedThrottle {
 public:
  SharedThrottle(store::Database& db, std::string scope, int limit, std::int64_t windowMs);
  // Seconds until the key may act again, 0 when it may now.
  std::int64_t retryAfter(const std::string& key, std::int64_t now);
  // Counts one event of the key and returns 0 when it is within the limit; otherwise counts nothing and
  // returns the seconds to wait.
  std::int64_t take(const std::string& key, std::int64_t now);
  void record(const std::string& key, std::int64_t now);
  void clear(const std::string& key);

 private:
  std::int64_t wait(store::Connection& c, const std::string& key, std::int64_t now);
  void pruneNowAndThen(store::Connection& c, std::int64_t now);
  store::Database& db_;
  std::string scope_;
  int limit_;
  std::int64_t windowMs_;
  std::atomic<std::uint32_t> writes_{0};
};

}  // namespace orvella::domain
