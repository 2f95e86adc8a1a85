/*
 * Creates, changes and deletes workspaces, and works out what a user may do in one. Input passes
 * through the checked helpers, which trim and throw domain errors, before it reaches the store.
 * update and remove look up the caller's role in the same write callback that makes the change.
 * Other callers go through require, which builds on access and returns the id, role and revision
 * they work with.
 */
#include "domain/workspaces.hpp"

#include "domain/errors.hpp"
#include "domain/validation.hpp"
#include "store/workspaces_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {
std::string checkedName(const std::string& raw) {
  std::string name = trim(raw);
  if (name.empty()) throw invalid("Workspace name is required");
  // Measured after trimming and in code points, so 100 accented letters fit although they take 200
  // bytes.
  if (utf8Length(name) > 100) throw invalid("Workspace name must be at most 100 characters");
  return name;
}

void checkSlug(const std::string& slug) {
  if (!isValidSlug(slug))
    throw invalid("Slug may contain only lowercase letters, numbers and hyphens (at most 64 characters)");
}

std::optional<std::string> checkedDescription(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  std::string d = trim(*raw);
  // Blank text is stored as no description, so an empty string and null mean the same.
  if (d.empty()) return std::nullopt;
  if (utf8Length(d) > 1000) throw invalid("Description must be at most 1000 characters");
  return d;
}

const char* kSlugTaken = "This slug is already taken. Please choose another one.";

// Runs f and turns a unique violation into the slug conflict the user sees. slugTaken catches the
// usual case, but another request can take the slug between that check and the write, and then
// only the database constraint notices. Any unique violation inside f is reported as a taken slug,
// whichever constraint raised it; other database errors pass through unchanged.
template <class F>
auto slugConflictsAsDomainErrors(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const store::DbError& e) {
    if (e.kind() == store::DbError::Kind::uniqueViolation) throw conflict(kSlugTaken);
    throw;
  }
}
}  // namespace

void createPersonalWorkspace(store::Connection& c, const User& user) {
  Workspace w;
  w.id = crypto::newId();
  w.name = "Personal";
  // Random suffix: personal slugs must never collide with each other or with a slug someone picks.
  w.slug = "personal-" + crypto::sha256Hex(w.id).substr(0, 12);
  auto now = nowMs();
  // Passes the user's id, where create passes nullopt. Both writes use the caller's connection, so
  // they belong to whatever transaction it has open.
  store::workspaces::insert(c, w, user.id, now);
  store::workspaces::addMember(c, w.id, user.id, Role::owner, now);
}

std::string workspaceCurrency(store::Connection& c, const WorkspaceAccess& access) {
  auto ws = store::workspaces::forUser(c, access.workspaceId, access.userId);
  // Falls back to the default currency when the lookup finds no such workspace for this user.
  return ws ? ws->currency : kDefaultCurrency;
}

std::vector<Workspace> WorkspaceService::list(const std::string& userId) {
  return db_.read([&](store::Connection& c) { return store::workspaces::listForUser(c, userId); });
}

Workspace WorkspaceService::create(const std::string& userId, const std::string& rawName, const std::string& slug,
                                   const std::optional<std::string>& rawDescription) {
  Workspace w;
  w.id = crypto::newId();
  w.name = checkedName(rawName);
  w.slug = slug;
  // The slug is not trimmed as the name is, so a stray space is refused. These checks run before
  // db_.write, so bad input never opens a write.
  checkSlug(w.slug);
  w.description = checkedDescription(rawDescription);
  return slugConflictsAsDomainErrors([&] {
    return db_.write([&](store::Connection& c) {
      if (store::workspaces::slugTaken(c, w.slug)) throw conflict(kSlugTaken);
      auto now = nowMs();
      store::workspaces::insert(c, w, std::nullopt, now);
      store::workspaces::addMember(c, w.id, userId, Role::owner, now);
      // Reads the workspace back through the new membership, so the result has the caller's role,
      // which w lacks. The dereference relies on addMember having run just above on the same
      // connection.
      return *store::workspaces::forUser(c, w.id, userId);
    });
  });
}

Workspace WorkspaceService::update(const std::string& userId, const std::string& workspaceId,
                                   const WorkspaceChanges& ch) {
  return slugConflictsAsDomainErrors([&] {
    return db_.write([&](store::Connection& c) {
      auto w = store::workspaces::forUser(c, workspaceId, userId);
      // An unknown workspace id gets the same answer as one the user does not belong to.
      if (!w) throw forbidden("You are not a member of this workspace");
      if (!allowed(w->role, Action::updateWorkspace)) throw forbidden("Only owners and admins can change the workspace");
      if (ch.name) w->name = checkedName(*ch.name);
      if (ch.slug) {
        checkSlug(*ch.slug);
        // Passing the workspace's own id lets a request resend the current slug without a
        // conflict.
        if (store::workspaces::slugTaken(c, *ch.slug, w->id)) throw conflict(kSlugTaken);
        w->slug = *ch.slug;
      }
      // The outer optional says whether the field was sent, the inner one whether it has a value:
      // unset keeps the old text, while null or blank text clears it.
      if (ch.description) w->description = checkedDescription(*ch.description);
      if (ch.currency) {
        if (!isValidCurrency(*ch.currency)) throw invalid("Currency must be one of CZK, USD, EUR");
        w->currency = *ch.currency;
      }
      // The only write, placed after every check, so one bad field leaves the whole workspace as
      // it was.
      store::workspaces::update(c, *w);
      return *w;
    });
  });
}

void WorkspaceService::remove(const std::string& userId, const std::string& workspaceId) {
  db_.write([&](store::Connection& c) {
    auto w = store::workspaces::forUser(c, workspaceId, userId);
    if (!w) throw forbidden("You are not a member of this workspace");
    if (!allowed(w->role, Action::deleteWorkspace)) throw forbidden("Only the owner can delete the workspace");
    // The flag also covers a personal workspace belonging to someone else. The lookup compares
    // with the caller's own; if they have none, the comparison is false.
    if (w->personal || store::workspaces::personalOf(c, userId) == workspaceId)
      throw invalid("The personal workspace cannot be deleted");
    store::workspaces::remove(c, workspaceId);
  });
}

WorkspaceAccess WorkspaceService::access(const std::string& userId, const std::optional<std::string>& workspaceId) {
  return db_.read([&](store::Connection& c) {
    std::string id;
    // An empty id counts as none given and selects the personal workspace.
    if (workspaceId && !workspaceId->empty()) {
      id = *workspaceId;
    } else {
      auto personal = store::workspaces::personalOf(c, userId);
      if (!personal) throw forbidden("No workspace selected");
      id = *personal;
    }
    // Membership is checked for the personal workspace too. The role returned is a snapshot and
    // does not follow later changes.
    auto member = store::workspaces::membership(c, id, userId);
    if (!member) throw forbidden("You are not a member of this workspace");
    return WorkspaceAccess{id, userId, member->role, member->entriesRevision};
  });
}

WorkspaceAccess WorkspaceService::require(const std::string& userId, const std::optional<std::string>& workspaceId,
                                          Action action) {
  auto a = access(userId, workspaceId);
  if (!a.can(action)) throw forbidden("Your role in this workspace does not allow this");
  return a;
}

}  // namespace orvella::domain
