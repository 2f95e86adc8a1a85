#include "domain/entry_rights.hpp"

namespace orvella::domain {

EntryRight entryRight(const WorkspaceAccess& access, const std::string& ownerId) {
  if (ownerId == access.userId) return access.can(Action::trackTime) ? EntryRight::change : EntryRight::readOnly;
  if (!access.can(Action::readOthersEntries)) return EntryRight::hidden;
  return access.can(Action::editOthersEntries) ? EntryRight::change : EntryRight::readOnly;
}

}  // namespace orvella::domain
