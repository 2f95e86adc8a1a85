/*
 * Each operation changes the link inside one write transaction, with the entry locked and the
 * caller's right to it checked there, and turns to the tracker only after that transaction has
 * ended. A slow or failing tracker therefore neither holds the lock nor undoes what was stored.
 * link and unlink publish their event before the tracker is called; retry publishes afterwards,
 * since the push is what changes the link.
 */
#include "domain/entry_links.hpp"

#include "domain/entry_rights.hpp"
#include "domain/errors.hpp"
#include "domain/link_rules.hpp"
#include "store/links_store.hpp"
#include "store/time_entries_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {

constexpr const char* kRefusal = "Your role does not allow changing this entry";

// Only these three decide whether time must be sent again. A new title, key or URL for the same
// issue is stored without a push, while activity 9 in place of 8 counts as another target.
bool sameTarget(const EntryLink& a, const EntryLink& b) {
  return a.linkType == b.linkType && a.externalIssueId == b.externalIssueId && a.activityId == b.activityId;
}

// The pointer leads into e.links: it ends with the entry, and adding to or moving that vector may
// invalidate it. Null means no link on the instance.
const EntryLink* linkOn(const TimeEntry& e, const std::string& instanceId) {
  for (const auto& l : e.links)
    if (l.instanceId == instanceId) return &l;
  return nullptr;
}

}  // namespace

// link goes on to use the opened tracker; retry calls this only for its refusal.
TrackerInstance EntryLinkService::ownInstance(const WorkspaceAccess& access, const std::string& instanceId) {
  auto target = pushes_.openOwned(access.userId, instanceId);
  if (!target) throw notFound("Integration instance not found");
  return std::move(*target);
}

LinkOutcome EntryLinkService::link(const WorkspaceAccess& access, const std::string& entryId,
                                   const std::string& instanceId, const LinkItem& item, const TimeZone& zone) {
  // Everything up to checkLink runs before the transaction, so a refused request takes no lock and
  // writes nothing. An absent activityId passes; 0 does not.
  if (item.activityId && *item.activityId <= 0) throw invalid("Field 'activityId' must be a positive number");
  auto target = ownInstance(access, instanceId);
  if (!target.instance.enabled) throw conflict("This integration instance is disabled");
  const auto& caps = target.tracker->kind().capabilities;
  if (item.linkType == "project" && !caps.canLinkProjects) throw invalid("This integration cannot link projects");
  // Any kind other than "project" is held to the issue capability.
  if (item.linkType != "project" && !caps.canLinkIssues) throw invalid("This integration cannot link issues");

  EntryLink wanted;
  wanted.id = crypto::newId();
  wanted.entryId = entryId;
  wanted.instanceId = instanceId;
  wanted.integrationId = target.instance.integrationId;
  wanted.linkType = item.linkType;
  wanted.externalIssueId = item.externalIssueId;
  wanted.externalIssueKey = item.externalIssueKey;
  wanted.externalIssueTitle = item.externalIssueTitle;
  wanted.externalIssueUrl = item.externalIssueUrl;
  wanted.externalProjectName = item.externalProjectName;
  wanted.activityId = item.activityId;
  checkLink(wanted, "Field ");

  bool push = false;
  auto [entry, stored] = db_.write([&](store::Connection& c) {
    auto e = changeableEntry(c, access, entryId, kRefusal);
    const auto* before = linkOn(e, instanceId);
    // Decided under the lock and before the upsert, while the old link can still be compared. An
    // unchanged link with pushedAtMs set and no pushError is not sent again; the same link with a
    // pushError is. A running entry is never sent from here.
    push = !e.running() && (!before || !sameTarget(*before, wanted) || !before->pushedAtMs || before->pushError);
    // The row returned here, not `wanted`, goes into the answer and gives the push its id.
    auto l = store::links::upsert(c, wanted, nowMs());
    return std::make_pair(std::move(e), std::move(l));
  });
  events_.publish(entry.userId, entry.running() ? TimerEvent::updated : TimerEvent::synced);
  LinkOutcome out{stored, std::nullopt};
  if (!push) return out;
  // The entry as it was read knows the link only if it existed: the push reads it by id from storage.
  if (!linkOn(entry, instanceId)) entry.links.push_back(stored);
  std::optional<EntryLink> after;
  out.push = pushes_.pushLink(entry, stored.id, {access.userId, zone}, &after);
  // When the push hands back no link, the answer keeps the one stored above.
  if (after) out.link = *after;
  return out;
}

UnlinkOutcome EntryLinkService::unlink(const WorkspaceAccess& access, const std::string& entryId,
                                       const std::string& instanceId) {
  // Whoever may change the entry may take any of its links off, also one whose instance they do not hold
  // (an import can name anyone's, or one since removed): only the tracker is then left alone.
  auto [entry, removed] = db_.write([&](store::Connection& c) {
    auto e = changeableEntry(c, access, entryId, kRefusal);
    std::optional<EntryLink> l;
    if (const auto* found = linkOn(e, instanceId)) {
      // A copy, because removeRemote needs the link after its row is gone and after `e` has been
      // moved out.
      l = *found;
      store::links::remove(c, l->id);
    }
    return std::make_pair(std::move(e), l);
  });
  // Unlinking twice (or every entry of a group, some without the link) is no error.
  UnlinkOutcome out;
  if (!removed) return out;
  events_.publish(entry.userId, TimerEvent::synced);
  // The local removal is already committed, so a tracker error only sets ok and error. An
  // unreachable tracker leaves ok true and gives a notice instead.
  auto remote = pushes_.removeRemote(entry, *removed, access.userId);
  if (!remote.reachable) {
    out.notice =
        "Unlinked here. Any time this link booked in the tracker stays there: its integration is not one that you "
        "or the entry's owner connected";
  } else if (remote.error) {
    out.ok = false;
    out.error = "Unlinked here, but the time booked in the tracker stays: " + *remote.error;
  }
  return out;
}

RetryOutcome EntryLinkService::retry(const WorkspaceAccess& access, const std::string& entryId,
                                     const std::string& instanceId, const TimeZone& zone) {
  ownInstance(access, instanceId);
  // Only who may change the entry may send it (read under the lock, released before the tracker is called).
  auto entry = db_.write([&](store::Connection& c) { return changeableEntry(c, access, entryId, kRefusal); });
  const auto* l = linkOn(entry, instanceId);
  if (!l) throw notFound("This entry has no link on that integration instance");
  RetryOutcome out;
  std::optional<EntryLink> after;
  auto result = pushes_.pushLink(entry, l->id, {access.userId, zone}, &after);
  out.link = after;
  // No result means there is no outcome of a push to report: ok stays false, and the error is the
  // one kept on the link or, failing that, that the link is gone.
  if (result) {
    out.ok = result->ok;
    out.error = result->error;
  } else {
    out.error = after && after->pushError ? after->pushError : std::optional<std::string>("The link no longer exists");
  }
  if (out.link) events_.publish(entry.userId, TimerEvent::synced);
  return out;
}

}  // namespace orvella::domain
