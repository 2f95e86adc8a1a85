/*
 * Lists, adds and deletes rates after two checks: the caller's permission first, then ownerIn(),
 * which confirms that the client, project or workspace belongs to the caller's workspace and gives
 * the owner in the store's form. ownerIn() runs in the same database call as the work it guards.
 * add() also validates the input before it opens the write.
 */
#include "domain/rates.hpp"

#include "domain/errors.hpp"
#include "store/rates_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/iso_time.hpp"

namespace orvella::domain {

namespace {

// add() and remove() both ask here, so the two need the same right for the same owner.
Action changeAction(const RateOwner& owner) {
  return owner.scope == RateScope::workspace ? Action::updateWorkspace : Action::editResources;
}

// A client or project of another workspace is as unknown as one that does not exist.
store::rates::Owner ownerIn(store::Connection& c, const WorkspaceAccess& access, const RateOwner& owner) {
  switch (owner.scope) {
    case RateScope::project:
      if (!store::rates::projectInWorkspace(c, access.workspaceId, owner.id)) throw notFound("Project not found");
      break;
    case RateScope::client:
      if (!store::rates::clientInWorkspace(c, access.workspaceId, owner.id)) throw notFound("Client not found");
      break;
    case RateScope::workspace:
      // The id must be that of the accessed workspace. The store's owner then leaves its last
      // field empty, since the first already names the workspace.
      if (owner.id != access.workspaceId) throw notFound("Workspace not found");
      return store::rates::Owner{access.workspaceId, owner.scope, {}};
  }
  return store::rates::Owner{access.workspaceId, owner.scope, owner.id};
}

void validate(const RateOwner& owner, const NewRate& r) {
  // Both ends are allowed: a rate of 0 passes, and so does kMaxRate itself.
  if (r.rate < 0) throw invalid("rate must not be negative");
  if (r.rate > kMaxRate) throw invalid("rate is too large");
  if (!isIsoDate(r.effectiveFrom)) throw invalid("effectiveFrom must be a calendar date as YYYY-MM-DD");
  // Tag rates exist only within a client or project, so a tag is refused here before the database
  // is asked about it.
  if (r.tagId && owner.scope == RateScope::workspace) throw invalid("The workspace rate has no tag rates");
}

}  // namespace

std::vector<RateEntry> RateService::list(const WorkspaceAccess& access, const RateOwner& owner, bool tagRates) {
  if (!access.can(Action::readWorkspace)) throw forbidden("You may not see this workspace's rates");
  return db_.read([&](store::Connection& c) { return store::rates::list(c, ownerIn(c, access, owner), tagRates); });
}

RateEntry RateService::add(const WorkspaceAccess& access, const RateOwner& owner, const NewRate& rate) {
  if (!access.can(changeAction(owner))) throw forbidden("Only owners and admins may change rates");
  validate(owner, rate);
  return db_.write([&](store::Connection& c) {
    // Owner and tag are checked ahead of the insert, so a failed check leaves nothing stored.
    auto o = ownerIn(c, access, owner);
    if (rate.tagId && !store::rates::tagInWorkspace(c, access.workspaceId, *rate.tagId)) throw notFound("Tag not found");
    RateEntry e;
    e.id = crypto::newId();
    e.scope = owner.scope;
    // At most one of clientId and projectId is set; a workspace rate has neither.
    if (owner.scope == RateScope::client) e.clientId = owner.id;
    if (owner.scope == RateScope::project) e.projectId = owner.id;
    e.tagId = rate.tagId;
    e.rate = rate.rate;
    e.effectiveFrom = rate.effectiveFrom;
    store::rates::insert(c, o, e, nowMs());
    return e;
  });
}

void RateService::remove(const WorkspaceAccess& access, const RateOwner& owner, bool tagRate, const std::string& rateId) {
  if (!access.can(changeAction(owner))) throw forbidden("Only owners and admins may change rates");
  db_.write([&](store::Connection& c) {
    // The removal is tied to the owner and to the kind of rate, so an id that does not match these
    // is reported as not found.
    if (!store::rates::remove(c, ownerIn(c, access, owner), tagRate, rateId)) throw notFound("Rate not found");
  });
}

}  // namespace orvella::domain
