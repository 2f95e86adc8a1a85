/*
 * Counts requests in memory, or hands them to the shared throttle when there is one. slots_ keeps
 * the windows in the order they were opened and byKey_ holds iterators into it, so both must
 * change together, under mu_.
 */
#include "domain/rate_limiter.hpp"

#include <algorithm>

namespace orvella::domain {

store::Database* sharedThrottles(store::Database& db) {
  return db.engine() == store::Engine::postgres ? &db : nullptr;
}

std::string tryAgainIn(std::int64_t seconds) {
  // Rounds up: 61 seconds become 2 minutes, and 0 still reads as 1.
  auto minutes = std::max<std::int64_t>(1, (seconds + 59) / 60);
  return "Try again in " + std::to_string(minutes) + (minutes == 1 ? " minute." : " minutes.");
}

void RateLimiter::forgetExpired(std::int64_t now) {
  while (!slots_.empty() && slots_.front().start <= now - limit_.windowMs) {
    byKey_.erase(slots_.front().key);
    slots_.pop_front();
  }
}

std::int64_t RateLimiter::take(const std::string& key, std::int64_t now) {
  if (shared_) return shared_->take(key, now);
  std::lock_guard lock(mu_);
  forgetExpired(now);
  if (auto it = byKey_.find(key); it != byKey_.end() && it->second->start <= now - limit_.windowMs) {
    // Only when the clock stepped back does an ended window sit behind a live one.
    slots_.erase(it->second);
    byKey_.erase(it);
  } else if (it != byKey_.end()) {
    Slot& s = *it->second;
    // Milliseconds round up to whole seconds, so 1 ms left gives 1, which cannot be taken for the
    // 0 of an allowed request.
    if (s.count >= limit_.limit) return std::max<std::int64_t>(1, (s.start + limit_.windowMs - now + 999) / 1000);
    ++s.count;
    return 0;
  }
  if (limit_.limit < 1) return std::max<std::int64_t>(1, (limit_.windowMs + 999) / 1000);
  // Makes room for the new key; the emptiness test stops the loop when maxKeys is 0.
  while (!slots_.empty() && slots_.size() >= limit_.maxKeys) {
    byKey_.erase(slots_.front().key);
    slots_.pop_front();
  }
  slots_.push_back(Slot{key, now, 1});
  byKey_[key] = std::prev(slots_.end());
  return 0;
}

std::size_t RateLimiter::size() {
  std::lock_guard lock(mu_);
  return slots_.size();
}

}  // namespace orvella::domain
