/*
 * Counts the calls in flight per key under one mutex. acquire waits until its key fits and hands
 * out a Slot, whose destructor gives the place back through release, so the limiter must outlive
 * its slots.
 */
#include "trackers/redmine/call_limiter.hpp"

#include "domain/issue_tracker.hpp"

namespace orvella::trackers::redmine {

CallLimiter::CallLimiter(std::size_t perKey, std::size_t maxKeys, std::chrono::milliseconds maxWait)
    : perKey_(perKey ? perKey : 1), maxKeys_(maxKeys ? maxKeys : 1), maxWait_(maxWait) {}

CallLimiter::Slot::~Slot() {
  // A moved-from Slot has a null owner, so each place is released once.
  if (owner_) owner_->release(instance_);
}

CallLimiter::Slot CallLimiter::acquire(const std::string& instanceId) {
  std::unique_lock lock(mu_);
  auto fits = [&] {
    auto it = inFlight_.find(instanceId);
    // A new key needs room in the map, a known one a count below perKey_.
    return it == inFlight_.end() ? inFlight_.size() < maxKeys_ : it->second < perKey_;
  };
  if (!freed_.wait_for(lock, maxWait_, fits))
    throw domain::TrackerError(domain::TrackerError::Kind::busy,
                               "Too many calls to this Redmine are under way; try again in a moment");
  ++inFlight_[instanceId];
  return Slot(this, instanceId);
}

void CallLimiter::release(const std::string& instanceId) {
  {
    std::lock_guard lock(mu_);
    auto it = inFlight_.find(instanceId);
    if (it != inFlight_.end() && --it->second == 0) inFlight_.erase(it);
  }
  // Waiters may want different keys; waking just one could pick one that still does not fit while
  // another stays asleep.
  freed_.notify_all();
}

}  // namespace orvella::trackers::redmine
