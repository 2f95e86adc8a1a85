#pragma once
// Counts failed sign-ins per client address and per account within a window; past the limit further
// attempts are refused until the oldest failure leaves the window. Kept in memory, or in the database when
// several instances share it.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "domain/shared_throttle.hpp"
#include "store/database.hpp"

namespace orvella::domain {

struct LoginLimits {
  int perAccount = 10;
  int perAddress = 50;
  std::int64_t windowMs = 15 * 60 * 1000;
};

class LoginLimiter {
 public:
  // With `shared`, failures are counted in that database, for every instance that uses it.
  explicit LoginLimiter(LoginLimits limits, store::Database* shared = nullptr);
  // Seconds to wait before trying again, 0 when an attempt is allowed now.
  std::int64_t retryAfter(const std::string& address, const std::string& account, std::int64_t now);
  void recordFailure(const std::string& address, const std::string& account, std::int64_t now);
  void recordSuccess(const std::string& account);

 private:
  std::int64_t wait(std::deque<std::int64_t>& q, int limit, std::int64_t now);
  LoginLimits limits_;
  std::optional<SharedThrottle> sharedByAddress_, sharedByAccount_;
  std::mutex mu_;
  std::unordered_map<std::string, std::deque<std::int64_t>> byAddress_, byAccount_;
};

}  // namespace orvella::domain
