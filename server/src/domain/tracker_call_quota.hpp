#pragma once
// How many tracker calls one user may have in flight at once. A tracker that hangs holds a thread of the
// outbound pool per call for up to its deadline, and the tracker's address is the user's to choose: without
// a bound per user, one user's burst of calls to a listener that never answers (under as many spellings
// and servers as they like) would take every thread and stall everyone's searches and pushes. The call
// past the bound does not wait: the user is told to try again.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

#include "domain/errors.hpp"
#include "util/keyed_limiter.hpp"

namespace orvella::domain {

class TrackerCallQuota {
 public:
  static constexpr const char* kBusy =
      "You have too many calls to issue trackers under way; wait for them to finish and try again";

  // Users are remembered only while they have calls in flight, so their number needs no bound of its own.
  explicit TrackerCallQuota(std::size_t perUser) : limiter_(perUser, std::numeric_limits<std::size_t>::max()) {}

  using Slot = util::KeyedLimiter::Slot;

  // A place for one of the user's calls, or nullopt beyond the bound.
  std::optional<Slot> tryEnter(const std::string& userId) { return limiter_.tryAcquire(userId); }
  // The same, beyond the bound a DomainError (429).
  Slot enter(const std::string& userId) {
    auto slot = tryEnter(userId);
    if (!slot) throw tooManyRequests(kBusy, 5);
    return std::move(*slot);
  }

 private:
  util::KeyedLimiter limiter_;
};

}  // namespace orvella::domain
