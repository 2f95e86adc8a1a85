#include "domain/shared_throttle.hpp"

#include <algorithm>

#include "store/throttle_store.hpp"

namespace orvella::domain {

namespace {
// Events come from clients, so the table is bounded: old events go every so often, and past this many
// the oldest go first, as the in-memory throttles forget their oldest keys.
constexpr std::int64_t kMaxEvents = 200000;
constexpr std::uint32_t kPruneEvery = 256;
}  // namespace

SharedThrottle::SharedThrottle(store::Database& db, std::string scope, int limit, std::int64_t windowMs)
    : db_(db), scope_(std::move(scope)), limit_(limit), windowMs_(windowMs) {}

std::int64_t SharedThrottle::wait(store::Connection& c, const std::string& key, std::int64_t now) {
  std::int64_t since = now - windowMs_;
  std::int64_t count = store::throttle::countSince(c, scope_, key, since);
  if (count < limit_) return 0;
  // Allowed again once enough of the oldest events have left the window to go below the limit.
  auto leaving = store::throttle::nthSince(c, scope_, key, since, count - limit_);
  if (!leaving) return 0;
  return std::max<std::int64_t>(1, (*leaving + windowMs_ - now + 999) / 1000);
}

std::int64_t SharedThrottle::retryAfter(const std::string& key, std::int64_t now) {
  return db_.read([&](store::Connection& c) { return wait(c, key, now); });
}

std::int64_t SharedThrottle::take(const std::string& key, std::int64_t now) {
  return db_.write([&](store::Connection& c) {
    store::throttle::lockKey(c, scope_, key);
    if (auto w = wait(c, key, now); w > 0) return w;
    store::throttle::record(c, scope_, key, now);
    pruneNowAndThen(c, now);
    return std::int64_t{0};
  });
}

void SharedThrottle::record(const std::string& key, std::int64_t now) {
  db_.write([&](store::Connection& c) {
    store::throttle::record(c, scope_, key, now);
    pruneNowAndThen(c, now);
  });
}

void SharedThrottle::clear(const std::string& key) {
  db_.write([&](store::Connection& c) { store::throttle::clear(c, scope_, key); });
}

void SharedThrottle::pruneNowAndThen(store::Connection& c, std::int64_t now) {
  if (writes_.fetch_add(1, std::memory_order_relaxed) % kPruneEvery != 0) return;
  // Every throttle's window is at most a week (the settings' bound), so older events count for none.
  store::throttle::prune(c, now - 7LL * 24 * 3600 * 1000, kMaxEvents);
}

}  // namespace orvella::domain
