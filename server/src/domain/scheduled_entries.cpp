/*
 * Lists and changes planned entries after checking the caller's rights. create() and update()
 * share apply(), which merges the given fields into an entry and validates the result before
 * anything is stored. update() and remove() first pass through editable(), within the same write
 * callback, so the rights are judged on the stored owner.
 */
#include "domain/scheduled_entries.hpp"

#include "domain/entry_rights.hpp"
#include "domain/errors.hpp"
#include "domain/resource_names.hpp"
#include "store/projects_store.hpp"
#include "store/scheduled_entries_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {

// An absent field leaves the entry's value alone, whereas a present field holding no value clears
// it. The description and project use this double optional; the times can only be replaced.
void apply(store::Connection& c, ScheduledEntry& e, const ScheduledEntryChanges& ch) {
  if (ch.description) e.description = checkedDescription(*ch.description);
  if (ch.projectId) {
    e.projectId = *ch.projectId && !(*ch.projectId)->empty() ? *ch.projectId : std::nullopt;
    // Name and colour belong to the project, so they are dropped with the old one and refilled
    // only when a new one is found in the entry's workspace.
    e.projectName.reset();
    e.projectColor.reset();
    if (e.projectId) {
      auto p = store::projects::find(c, e.workspaceId, *e.projectId);
      if (!p) throw invalid("The project does not exist in this workspace");
      e.projectName = p->name;
      e.projectColor = p->color;
    }
  }
  if (ch.startMs) e.startMs = *ch.startMs;
  if (ch.endMs) e.endMs = *ch.endMs;
  // Tested after merging, so a change to one end is held against the stored other end: moving only
  // the start of a 9:00 to 10:00 entry to 10:00 is refused.
  if (e.endMs <= e.startMs) throw invalid("End time must be after start time");
}

ScheduledEntry editable(store::Connection& c, const WorkspaceAccess& access, const std::string& id) {
  auto e = store::scheduled::find(c, access.workspaceId, id);
  if (!e) throw notFound("Scheduled entry not found");
  switch (entryRight(access, e->userId)) {
    // The same answer as for an id that does not exist, so the caller cannot tell that the entry
    // is there.
    case EntryRight::hidden: throw notFound("Scheduled entry not found");
    case EntryRight::readOnly: throw forbidden("Your role in this workspace does not allow changing others' entries");
    case EntryRight::change: break;
  }
  return *e;
}

}  // namespace

std::vector<ScheduledEntry> ScheduledEntryService::list(const WorkspaceAccess& access, const ScheduledEntryQuery& q) {
  std::string userId = q.memberId && !q.memberId->empty() ? *q.memberId : access.userId;
  if (userId != access.userId && !access.can(Action::readOthersEntries))
    throw forbidden("Your role in this workspace does not allow viewing others' entries");
  return db_.read([&](store::Connection& c) {
    return store::scheduled::list(c, access.workspaceId, userId, q.fromMs, q.toMs);
  });
}

ScheduledEntry ScheduledEntryService::create(const WorkspaceAccess& access, const ScheduledEntryChanges& input) {
  // apply() skips absent times, so a new entry has to bring both.
  if (!input.startMs) throw invalid("Start time is required");
  if (!input.endMs) throw invalid("End time is required");
  return db_.write([&](store::Connection& c) {
    ScheduledEntry e;
    e.id = crypto::newId();
    e.workspaceId = access.workspaceId;
    e.userId = access.userId;
    apply(c, e, input);
    store::scheduled::insert(c, e, nowMs());
    return e;
  });
}

ScheduledEntry ScheduledEntryService::update(const WorkspaceAccess& access, const std::string& id,
                                             const ScheduledEntryChanges& changes) {
  return db_.write([&](store::Connection& c) {
    auto e = editable(c, access, id);
    apply(c, e, changes);
    store::scheduled::update(c, e);
    return e;
  });
}

void ScheduledEntryService::remove(const WorkspaceAccess& access, const std::string& id) {
  db_.write([&](store::Connection& c) {
    // Called for its checks alone; it throws when the entry is missing or may not be changed.
    editable(c, access, id);
    store::scheduled::remove(c, access.workspaceId, id);
  });
}

}  // namespace orvella::domain
