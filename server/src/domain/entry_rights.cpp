/*
 * Rights follow from who owns the entry and what the caller's role allows; changeableEntry applies
 * them to a locked row and returns a copy. The lock lasts as long as the caller's transaction, so
 * the change must be written on the same connection.
 */
#include "domain/entry_rights.hpp"

#include "domain/errors.hpp"
#include "store/time_entries_store.hpp"

namespace orvella::domain {

EntryRight entryRight(const WorkspaceAccess& access, const std::string& ownerId) {
  if (ownerId == access.userId) return access.can(Action::trackTime) ? EntryRight::change : EntryRight::readOnly;
  if (!access.can(Action::readOthersEntries)) return EntryRight::hidden;
  return access.can(Action::editOthersEntries) ? EntryRight::change : EntryRight::readOnly;
}

TimeEntry changeableEntry(store::Connection& c, const WorkspaceAccess& access, const std::string& id,
                          const char* refusal) {
  auto e = store::entries::byId(c, id, store::entries::Lock::forUpdate);
  // Same answer as for a hidden entry below, so neither reveals that the id exists.
  if (!e || e->workspaceId != access.workspaceId) throw notFound("Time entry not found");
  switch (entryRight(access, e->userId)) {
    case EntryRight::hidden: throw notFound("Time entry not found");
    case EntryRight::readOnly: throw forbidden(refusal);
    case EntryRight::change: break;
  }
  return *e;
}

}  // namespace orvella::domain
