/*
 * Slows repeated failed logins by counting failures per address and per account over a sliding
 * window. With a shared database the counts live in two counters there; otherwise they live in two
 * maps guarded by mu_. Asking for the wait records nothing, so callers must report each failure
 * and success themselves.
 */
#include "domain/login_limiter.hpp"

#include <algorithm>

namespace orvella::domain {

LoginLimiter::LoginLimiter(LoginLimits limits, store::Database* shared) : limits_(limits) {
  if (!shared) return;
  // Both counters are set together or not at all, so the other methods test just one.
  sharedByAddress_.emplace(*shared, "login-failures-by-address", limits.perAddress, limits.windowMs);
  sharedByAccount_.emplace(*shared, "login-failures-by-account", limits.perAccount, limits.windowMs);
}

// Needs mu_ held and a limit of at least 1, as q.front() must exist. Rounds up to whole seconds:
// with limit 2, a 60000 ms window, failures at 0 and 5000 and now 10500, (49500 + 999) / 1000
// gives 50.
std::int64_t LoginLimiter::wait(std::deque<std::int64_t>& q, int limit, std::int64_t now) {
  while (!q.empty() && q.front() <= now - limits_.windowMs) q.pop_front();
  if (static_cast<int>(q.size()) < limit) return 0;
  return std::max<std::int64_t>(1, (q.front() + limits_.windowMs - now + 999) / 1000);
}

std::int64_t LoginLimiter::retryAfter(const std::string& address, const std::string& account, std::int64_t now) {
  if (sharedByAddress_)
    return std::max(sharedByAddress_->retryAfter(address, now), sharedByAccount_->retryAfter(account, now));
  std::lock_guard lock(mu_);
  std::int64_t a = 0, b = 0;
  if (auto it = byAddress_.find(address); it != byAddress_.end()) a = wait(it->second, limits_.perAddress, now);
  if (auto it = byAccount_.find(account); it != byAccount_.end()) b = wait(it->second, limits_.perAccount, now);
  return std::max(a, b);
}

void LoginLimiter::recordFailure(const std::string& address, const std::string& account, std::int64_t now) {
  if (sharedByAddress_) {
    sharedByAddress_->record(address, now);
    sharedByAccount_->record(account, now);
    return;
  }
  std::lock_guard lock(mu_);
  byAddress_[address].push_back(now);
  byAccount_[account].push_back(now);
  // Forget quiet keys now and then so the maps cannot grow without bound.
  if (byAddress_.size() + byAccount_.size() > 100000) {
    auto prune = [&](auto& map) {
      for (auto it = map.begin(); it != map.end();) {
        while (!it->second.empty() && it->second.front() <= now - limits_.windowMs) it->second.pop_front();
        // erase returns the next iterator, which keeps the loop valid while keys go.
        it = it->second.empty() ? map.erase(it) : std::next(it);
      }
    };
    prune(byAddress_);
    prune(byAccount_);
  }
}

// The address keeps its failures, so one good login does not reset its count.
void LoginLimiter::recordSuccess(const std::string& account) {
  if (sharedByAccount_) {
    sharedByAccount_->clear(account);
    return;
  }
  std::lock_guard lock(mu_);
  byAccount_.erase(account);
}

}  // namespace orvella::domain
