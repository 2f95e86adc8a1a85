#pragma once
// Sends the time of linked entries to the trackers their links name, one tracker time entry per link: the
// first push creates it and keeps its id on the link, later pushes rewrite that one, and removing the link
// or the entry removes it. The entry is always saved before; what the tracker answers is recorded on the
// link (pushedAt / pushError) and returned, never thrown.
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/integrations.hpp"
#include "domain/issue_tracker.hpp"
#include "domain/tracker_call_quota.hpp"
#include "model/integration.hpp"
#include "model/time_entry.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"
#include "util/keyed_mutex.hpp"

namespace orvella::domain {

// A configured instance, ready to call: its mappings, the adapter of its kind and the connection.
using TrackerInstance = OpenInstance;

// Opens an instance by id, whoever holds it; none when there is no such instance (or no adapter for its kind).
using InstanceOpener = std::function<std::optional<TrackerInstance>(const std::string& instanceId)>;

struct PushResult {
  std::string integrationId;
  std::string instanceId;
  bool ok = false;
  std::optional<std::string> error;
};

// Who pushes: the acting user, in whose zone the day is read. Only instances that the actor or the entry's
// owner holds are used: a link naming anyone else's (an imported file can name any id) is never pushed.
struct Pusher {
  std::string userId;
  TimeZone zone;
};

// What became of the tracker entry of a link removed here.
struct RemoteRemoval {
  // false: the instance is gone or held by neither the actor nor the entry's owner, so it was not asked;
  // whatever the link booked stays in the tracker.
  bool reachable = true;
  std::optional<std::string> error;  // the tracker kept it: could not be reached, or refused
};

class TimePushService {
 public:
  // Sends and removals count against the acting user's quota, which outlives the service; beyond it they
  // fail like a busy tracker, and the link says so.
  TimePushService(store::Database& db, InstanceOpener open, TrackerCallQuota& calls)
      : db_(db), open_(std::move(open)), calls_(calls) {}

  // Whether sending e's time calls a tracker at all: a finished entry with a link that names an instance.
  static bool sendsTime(const TimeEntry& e);
  // Whether removing e calls a tracker: a link that booked time.
  static bool bookedTime(const TimeEntry& e);

  // Every link of the finished entry e that has an instance, one after the other. A link whose instance is
  // disabled or not to be used gets its pushError and no result (nothing was sent).
  std::vector<PushResult> pushEntry(const TimeEntry& e, const Pusher& by);

  // One link of e (by its id), whether or not it was pushed before; after: the link as it is stored now.
  // nullopt when the link does not exist any more or the instance may not be used (pushError says why).
  std::optional<PushResult> pushLink(const TimeEntry& e, const std::string& linkId, const Pusher& by,
                                     std::optional<EntryLink>* after = nullptr);

  // The links of freshly imported (finished) entries whose instance `by` holds, at most `limit` of them;
  // after an instance's first failure its other links are not tried. Those left out get a pushError that
  // says why, so that they can be retried. Returns how many were booked.
  std::int64_t pushImported(const std::vector<TimeEntry>& entries, const Pusher& by, std::size_t limit);

  // Removes the tracker entry that link l of e (gone here now) had made, through the instance only when
  // the actor or e's owner holds it.
  RemoteRemoval removeRemote(const TimeEntry& e, const EntryLink& l, const std::string& actorId);

  // The instance if `userId` holds it, enabled or not; none otherwise.
  std::optional<TrackerInstance> openOwned(const std::string& userId, const std::string& instanceId);

 private:
  // The instance of l when the actor or e's owner holds it; whyNot says otherwise.
  std::optional<TrackerInstance> held(const TimeEntry& e, const EntryLink& l, const std::string& actorId,
                                      std::string& whyNot);
  std::optional<TrackerInstance> usable(const TimeEntry& e, const EntryLink& l, const Pusher& by,
                                        std::string& whyNot);
  std::string send(TrackerInstance& target, const EntryLink& l, const TrackerTimeEntry& t);
  void markOutdated(const std::string& linkId);
  bool takeOutdated(const std::string& linkId);

  store::Database& db_;
  InstanceOpener open_;
  TrackerCallQuota& calls_;
  // One push per link at a time: two first pushes would book the time twice. A push waits only so long for
  // another of the same link (which may hang on its tracker); when it gives up, the holder records that
  // the latest change may not have been sent.
  util::KeyedMutex inFlight_;
  std::mutex outdatedMutex_;
  std::set<std::string> outdated_;
};

}  // namespace orvella::domain
