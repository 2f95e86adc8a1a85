/*
 * Books the time of finished entries in external trackers, one link at a time. pushEntry and
 * pushImported go through pushLink, which takes the link's lock, rereads the link, checks that its
 * instance may be used, claims a quota slot, sends, and records the outcome on the link. The lock
 * covers this process only; between processes the claim in send decides which booking stays.
 * Changes that gave up waiting for the lock leave a mark in outdated_, which the push holding it
 * turns into a recorded failure.
 */
#include "domain/time_push.hpp"

#include <algorithm>
#include <map>

#include "domain/pushed_time.hpp"
#include "store/links_store.hpp"
#include "util/clock.hpp"
#include "util/log.hpp"
#include "util/metrics.hpp"

namespace orvella::domain {

namespace {

using Kind = TrackerError::Kind;

constexpr const char* kNoInstance = "The integration instance no longer exists";
constexpr const char* kNotHeld =
    "Not sent: this link's integration belongs to another account; time goes only through the entry owner's "
    "or your own integrations";
constexpr const char* kDisabled = "The integration instance is disabled";
constexpr const char* kLinkBusy = "This link's time is being sent already; retry in a moment to send the latest change";
constexpr const char* kOutdated = "A later change was not sent while an earlier send was under way; retry to send it";
// How long a push waits for another push of the same link, which may hang on its tracker up to its deadline.
constexpr std::chrono::milliseconds kLinkWait{2000};

void recordFailure(store::Database& db, const std::string& linkId, const std::string& error) {
  db.write([&](store::Connection& c) { store::links::recordFailure(c, linkId, error); });
}

// Looks the link up by entry and instance, and gives nothing when it names no instance or is no
// longer stored.
std::optional<EntryLink> reread(store::Database& db, const EntryLink& l) {
  if (!l.instanceId) return std::nullopt;
  return db.read([&](store::Connection& c) { return store::links::byEntryAndInstance(c, l.entryId, *l.instanceId); });
}

}  // namespace

bool TimePushService::sendsTime(const TimeEntry& e) {
  if (e.running()) return false;
  for (const auto& l : e.links)
    if (l.instanceId) return true;
  return false;
}

// Unlike sendsTime, this does not ask whether e is running: an id kept on a link stands for a
// booking that has to be removed either way.
bool TimePushService::bookedTime(const TimeEntry& e) {
  for (const auto& l : e.links)
    if (l.instanceId && l.externalEntryId) return true;
  return false;
}

// Stricter than held: only userId's own instances count, and the entry's owner plays no part.
std::optional<TrackerInstance> TimePushService::openOwned(const std::string& userId, const std::string& instanceId) {
  auto target = open_(instanceId);
  if (!target || target->instance.userId != userId) return std::nullopt;
  return target;
}

// Whether the instance is enabled is left to the callers, because they report it differently:
// usable as a reason for the link, removeRemote as an error of the removal.
std::optional<TrackerInstance> TimePushService::held(const TimeEntry& e, const EntryLink& l,
                                                     const std::string& actorId, std::string& whyNot) {
  auto target = l.instanceId ? open_(*l.instanceId) : std::nullopt;
  if (!target) {
    whyNot = kNoInstance;
    return std::nullopt;
  }
  if (target->instance.userId != actorId && target->instance.userId != e.userId) {
    whyNot = kNotHeld;
    return std::nullopt;
  }
  return target;
}

// The first check that fails supplies whyNot, which pushLink stores as the link's error.
std::optional<TrackerInstance> TimePushService::usable(const TimeEntry& e, const EntryLink& l, const Pusher& by,
                                                       std::string& whyNot) {
  auto target = held(e, l, by.userId, whyNot);
  if (!target) return std::nullopt;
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

void TimePushService::markOutdated(const std::string& linkId) {
  // The set needs its own mutex because a waiter marks a link precisely when it could not get that
  // link's lock.
  std::lock_guard lock(outdatedMutex_);
  outdated_.insert(linkId);
}

bool TimePushService::takeOutdated(const std::string& linkId) {
  std::lock_guard lock(outdatedMutex_);
  // Testing and clearing happen in one step under the mutex, so a mark is reported by one push
  // only.
  return outdated_.erase(linkId) > 0;
}

// Creates or rewrites the link's tracker entry; returns its id. Called with the link's lock held.
std::string TimePushService::send(TrackerInstance& target, const EntryLink& l, const TrackerTimeEntry& t) {
  auto& tracker = *target.tracker;
  if (l.externalEntryId) {
    try {
      tracker.updateTimeEntry(target.connection, *l.externalEntryId, t);
      return *l.externalEntryId;
    } catch (const TrackerError& err) {
      // Only a missing tracker entry leads to a new booking. After any other error, such as a busy
      // tracker, the old booking may still exist, so the id stays on the link and the error goes
      // up to pushLink.
      if (err.kind() != Kind::notFound) throw;
      // Removed in the tracker meanwhile: book it again.
      db_.write([&](store::Connection& c) { store::links::forgetExternalEntry(c, l.id, *l.externalEntryId); });
    }
  }
  auto id = tracker.createTimeEntry(target.connection, t);
  std::optional<std::string> current;
  // Suppose two processes create A and B for the same link and A is stored first. The process with
  // B gets taken and current = A, deletes B, and then rewrites A with its own time, so one booking
  // remains.
  auto claim = db_.write([&](store::Connection& c) { return store::links::claimExternalEntry(c, l.id, id, current); });
  if (claim == store::links::Claim::stored) return id;
  // Another server process pushed the same link first, or the link went away while we pushed: ours must not
  // stay behind as a second booking.
  try {
    tracker.deleteTimeEntry(target.connection, id);
  } catch (const TrackerError& err) {
    // Logged and not rethrown, so that the rewrite of the entry that won the claim still takes
    // place.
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
  // The guard is held until this method returns, so it covers the reread, the tracker call and the
  // recording of the outcome.
  util::KeyedMutex::Guard one(inFlight_, linkId, kLinkWait);
  if (!one.held()) {
    // The push under way may have read the entry before this change: it records so when it ends, and so
    // does this one now, in case it ended meanwhile.
    markOutdated(linkId);
    auto l = std::find_if(e.links.begin(), e.links.end(), [&](const EntryLink& x) { return x.id == linkId; });
    if (l == e.links.end() || !l->instanceId) return std::nullopt;
    recordFailure(db_, linkId, kLinkBusy);
    if (after) *after = reread(db_, *l);
    return PushResult{l->integrationId, *l->instanceId, false, kLinkBusy};
  }
  // Whatever an earlier waiter gave up on, this push sends the entry as it is now.
  takeOutdated(linkId);
  // e may be older than the stored link: a push that just ended may have put a tracker id on it.
  // Working from the copy in e would miss that id and book the time a second time.
  std::optional<EntryLink> link;
  for (const auto& l : e.links)
    if (l.id == linkId) link = reread(db_, l);
  if (!link) return std::nullopt;
  // Every return from here on goes through finish. It runs after the outcome is recorded, so that
  // a mark left during the send ends up as the link's error even when the send itself succeeded;
  // the reread then shows the caller that error.
  auto finish = [&](std::optional<PushResult> r) {
    if (takeOutdated(link->id)) recordFailure(db_, link->id, kOutdated);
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
    // Returned to the caller without being recorded on the link. pushEntry and pushImported skip
    // running entries beforehand, so this answers direct calls.
    result.error = "The timer is still running: its time is sent when it stops";
    return finish(result);
  }
  auto slot = calls_.tryEnter(by.userId);
  try {
    // Thrown as a tracker error so that a used-up quota takes the same path as a busy tracker:
    // recorded on the link and counted as a failure.
    if (!slot) throw TrackerError(Kind::busy, TrackerCallQuota::kBusy);
    send(*target, *link, pushedTime(e, *link, target->instance, by.zone));
    db_.write([&](store::Connection& c) { store::links::recordSuccess(c, link->id, nowMs()); });
    result.ok = true;
  } catch (const TrackerError& err) {
    // The text of a tracker error is passed on to the caller and the link. Other exceptions are
    // logged in full below, and the caller sees only a general sentence.
    result.error = err.what();
  } catch (const std::exception& err) {
    log::error(std::string("Pushing time to an issue tracker failed: ") + err.what());
    result.error = "The time could not be sent to the tracker";
  }
  // Reached by quota refusals too, but not by links turned away earlier as busy, unusable or still
  // running.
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
    // A link without a result is left out of the list; the others are still sent.
    if (auto r = pushLink(e, l.id, by)) results.push_back(std::move(*r));
  }
  return results;
}

std::int64_t TimePushService::pushImported(const std::vector<TimeEntry>& entries, const Pusher& by,
                                           std::size_t limit) {
  // A file can name any instance id: only the importer's own are used, and the others are left as they are.
  // After one failure an instance gets no more calls in this import, so that a tracker that is down costs
  // one timeout, not one per link. The links left out say why, which offers their retry.
  struct Instance {
    bool owned = false;
    std::optional<std::string> failure;
  };
  std::map<std::string, Instance> seen;
  std::vector<std::pair<std::string, std::string>> notSent;  // link id, why
  const std::string capped =
      "Not sent: an import sends at most " + std::to_string(limit) + " links; retry to send this one";
  std::size_t tried = 0;
  std::int64_t booked = 0;
  for (const auto& e : entries) {
    if (e.running()) continue;
    for (const auto& l : e.links) {
      if (!l.instanceId) continue;
      auto [it, fresh] = seen.try_emplace(*l.instanceId);
      // Ownership is looked up once per instance, at its first link, and reused for the rest of
      // the import.
      if (fresh) it->second.owned = openOwned(by.userId, *l.instanceId).has_value();
      if (!it->second.owned) continue;
      if (it->second.failure) {
        notSent.emplace_back(l.id, *it->second.failure);
        continue;
      }
      // Counts attempts, not successes, and comes after the failure check, so links skipped for a
      // failed instance use up nothing. With a limit of 2 and three links on a working instance,
      // the third is recorded as capped.
      if (tried == limit) {
        notSent.emplace_back(l.id, capped);
        continue;
      }
      ++tried;
      std::optional<EntryLink> after;
      auto r = pushLink(e, l.id, by, &after);
      if (r && r->ok) {
        ++booked;
        continue;
      }
      // pushLink gives no result for an instance it may not use, such as a disabled one, so the
      // reason is then taken from the error it stored on the link. The last branch makes sure a
      // failure is set even if the link has vanished.
      if (r && r->error) it->second.failure = *r->error;
      else if (after && after->pushError) it->second.failure = *after->pushError;
      else it->second.failure = "The time could not be sent to the tracker";
    }
  }
  // The reasons are collected during the loop and stored in one write, not one per link.
  if (!notSent.empty())
    db_.write([&](store::Connection& c) {
      for (const auto& [id, why] : notSent) store::links::recordFailure(c, id, why);
    });
  return booked;
}

RemoteRemoval TimePushService::removeRemote(const TimeEntry& e, const EntryLink& l, const std::string& actorId) {
  RemoteRemoval out;
  if (!l.instanceId) return out;
  std::string whyNot;
  auto target = held(e, l, actorId, whyNot);
  // Checked before the tracker id, so an instance that is gone or not held counts as unreachable
  // even when the link never booked anything.
  if (!target) {
    out.reachable = false;
    return out;
  }
  // Nothing was booked, so a disabled instance is no error here; the check below matters only when
  // an entry has to be removed.
  if (!l.externalEntryId) return out;
  if (!target->instance.enabled) {
    out.error = kDisabled;
    return out;
  }
  auto slot = calls_.tryEnter(actorId);
  try {
    // Removals draw on the same quota as pushes, and a refusal comes back as out.error like any
    // tracker failure.
    if (!slot) throw TrackerError(Kind::busy, TrackerCallQuota::kBusy);
    target->tracker->deleteTimeEntry(target->connection, *l.externalEntryId);
  } catch (const TrackerError& err) {
    out.error = err.what();
  } catch (const std::exception& err) {
    log::error(std::string("Removing a tracker time entry failed: ") + err.what());
    out.error = "The tracker's time entry could not be removed";
  }
  return out;
}

}  // namespace orvella::domain
