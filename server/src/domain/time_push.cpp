#include "domain/time_push.hpp"

#include "domain/pushed_time.hpp"
#include "store/links_store.hpp"
#include "util/clock.hpp"
#include "util/log.hpp"
#include "util/metrics.hpp"

namespace orvella::domain {

namespace {

using Kind = TrackerError::Kind;

constexpr const char* kNoInstance = "The integration instance no longer exists";
constexpr const char* kDisabled = "The integration instance is disabled";

void recordFailure(store::Database& db, const std::string& linkId, const std::string& error) {
  db.write([&](store::Connection& c) { store::links::recordFailure(c, linkId, error); });
}

std::optional<EntryLink> reread(store::Database& db, const EntryLink& l) {
  if (!l.instanceId) return std::nullopt;
  return db.read([&](store::Connection& c) { return store::links::byEntryAndInstance(c, l.entryId, *l.instanceId); });
}

}  // namespace

std::optional<TrackerInstance> TimePushService::openOwned(const std::string& userId, const std::string& instanceId) {
  auto target = open_(instanceId);
  if (!target || target->instance.userId != userId) return std::nullopt;
  return target;
}

std::optional<TrackerInstance> TimePushService::usable(const TimeEntry& e, const EntryLink& l, const Pusher& by,
                                                       std::string& whyNot) {
  auto target = l.instanceId ? open_(*l.instanceId) : std::nullopt;
  // An instance held by anyone else answers as one that does not exist.
  if (!target || (target->instance.userId != by.userId && target->instance.userId != e.userId)) {
    whyNot = kNoInstance;
    return std::nullopt;
  }
  if (!target->instance.enabled) {
    whyNot = kDisabled;
    return std::nullopt;
  }
  if (!target->tracker->kind().capabilities.canPushTime) {
    whyNot = "This integration cannot receive time";
    return std::nullopt;
  }
  return target;
}

// Creates or rewrites the link's tracker entry; returns its id. Called with the link's lock held.
std::string TimePushService::send(TrackerInstance& target, const EntryLink& l, const TrackerTimeEntry& t) {
  auto& tracker = *target.tracker;
  if (l.externalEntryId) {
    try {
      tracker.updateTimeEntry(target.connection, *l.externalEntryId, t);
      return *l.externalEntryId;
    } catch (const TrackerError& err) {
      if (err.kind() != Kind::notFound) throw;
      // Removed in the tracker meanwhile: book it again.
      db_.write([&](store::Connection& c) { store::links::forgetExternalEntry(c, l.id, *l.externalEntryId); });
    }
  }
  auto id = tracker.createTimeEntry(target.connection, t);
  std::optional<std::string> current;
  auto claim = db_.write([&](store::Connection& c) { return store::links::claimExternalEntry(c, l.id, id, current); });
  if (claim == store::links::Claim::stored) return id;
  // Another server process pushed the same link first, or the link went away while we pushed: ours must not
  // stay behind as a second booking.
  try {
    tracker.deleteTimeEntry(target.connection, id);
  } catch (const TrackerError& err) {
    log::warn("A duplicate tracker time entry " + id + " could not be removed: " + err.what());
  }
  if (claim == store::links::Claim::taken) {
    tracker.updateTimeEntry(target.connection, *current, t);
    return *current;
  }
  return id;
}

std::optional<PushResult> TimePushService::pushLink(const TimeEntry& e, const std::string& linkId, const Pusher& by,
                                                    std::optional<EntryLink>* after) {
  util::KeyedMutex::Guard one(inFlight_, linkId);
  std::optional<EntryLink> link;
  for (const auto& l : e.links)
    if (l.id == linkId) link = reread(db_, l);
  if (!link) return std::nullopt;
  auto finish = [&](std::optional<PushResult> r) {
    if (after) *after = reread(db_, *link);
    return r;
  };
  std::string whyNot;
  auto target = usable(e, *link, by, whyNot);
  if (!target) {
    recordFailure(db_, link->id, whyNot);
    return finish(std::nullopt);
  }
  PushResult result{link->integrationId, *link->instanceId, false, std::nullopt};
  if (e.running()) {
    result.error = "The timer is still running: its time is sent when it stops";
    return finish(result);
  }
  try {
    send(*target, *link, pushedTime(e, *link, target->instance, by.zone));
    db_.write([&](store::Connection& c) { store::links::recordSuccess(c, link->id, nowMs()); });
    result.ok = true;
  } catch (const TrackerError& err) {
    result.error = err.what();
  } catch (const std::exception& err) {
    log::error(std::string("Pushing time to an issue tracker failed: ") + err.what());
    result.error = "The time could not be sent to the tracker";
  }
  metrics::instruments().trackerPushes.add();
  if (!result.ok) {
    metrics::instruments().trackerPushFailures.add();
    recordFailure(db_, link->id, *result.error);
  }
  return finish(result);
}

std::vector<PushResult> TimePushService::pushEntry(const TimeEntry& e, const Pusher& by) {
  std::vector<PushResult> results;
  if (e.running()) return results;
  for (const auto& l : e.links) {
    if (!l.instanceId) continue;
    if (auto r = pushLink(e, l.id, by)) results.push_back(std::move(*r));
  }
  return results;
}

std::int64_t TimePushService::pushImported(const std::vector<TimeEntry>& entries, const Pusher& by,
                                           std::size_t limit) {
  // A file can name any instance id: only the importer's own are used, and the others are left as they are.
  // After one failure an instance gets no more calls in this import, so that a tracker that is down costs
  // one timeout, not one per link; its links wait for a retry.
  std::map<std::string, bool> usable;
  std::size_t tried = 0;
  std::int64_t booked = 0;
  for (const auto& e : entries) {
    if (e.running()) continue;
    for (const auto& l : e.links) {
      if (!l.instanceId) continue;
      auto [it, fresh] = usable.try_emplace(*l.instanceId, false);
      if (fresh) it->second = openOwned(by.userId, *l.instanceId).has_value();
      if (!it->second) continue;
      if (tried++ == limit) return booked;
      auto r = pushLink(e, l.id, by);
      if (r && r->ok)
        ++booked;
      else
        it->second = false;
    }
  }
  return booked;
}

std::optional<std::string> TimePushService::removeRemote(const EntryLink& l) {
  if (!l.externalEntryId || !l.instanceId) return std::nullopt;
  auto target = open_(*l.instanceId);
  if (!target) return std::nullopt;  // a deleted instance leaves nothing to reach
  if (!target->instance.enabled) return std::string(kDisabled);
  try {
    target->tracker->deleteTimeEntry(target->connection, *l.externalEntryId);
    return std::nullopt;
  } catch (const TrackerError& err) {
    return std::string(err.what());
  } catch (const std::exception& err) {
    log::error(std::string("Removing a tracker time entry failed: ") + err.what());
    return std::string("The tracker's time entry could not be removed");
  }
}

}  // namespace orvella::domain
