/*
 * Reads and changes the projects of one workspace, each call in a database read or write of its
 * own. create() and update() share apply(), which checks the given fields and copies them onto the
 * project; both then look for the name's key in the workspace before storing. uniqueNameGuard
 * wraps the whole write with the same message as that check.
 */
#include "domain/projects.hpp"

#include "domain/colors.hpp"
#include "domain/errors.hpp"
#include "domain/resource_names.hpp"
#include "domain/validation.hpp"
#include "store/clients_store.hpp"
#include "store/projects_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {
const char* kNameTaken = "A project with this name already exists";

// Applies the changes to p, checking each; the client must be one of the same workspace.
void apply(store::Connection& c, Project& p, const ProjectChanges& ch) {
  // The first bad field throws and may leave p half changed; that does no harm as long as callers
  // store p only after this returns.
  if (ch.name) p.name = checkedResourceName(*ch.name, "Project");
  if (ch.color) {
    if (!isValidColor(*ch.color)) throw invalid("Color must be # followed by six hexadecimal digits");
    p.color = *ch.color;
  }
  // The outer optional says whether the change touches the description at all, the inner one may
  // hold no text.
  if (ch.description) p.description = checkedDescription(*ch.description);
  if (ch.currency) {
    if (!isValidCurrency(*ch.currency)) throw invalid("Currency must be one of CZK, USD, EUR");
    p.currency = *ch.currency;
  }
  if (ch.clientId) {
    // An absent clientId keeps the client, a null or empty one detaches it, and any other must be
    // found in the project's workspace.
    p.clientId = *ch.clientId && !(*ch.clientId)->empty() ? *ch.clientId : std::nullopt;
    if (p.clientId && !store::clients::find(c, p.workspaceId, *p.clientId))
      throw invalid("The client does not exist in this workspace");
  }
  if (ch.archived) p.archived = *ch.archived;
}
}  // namespace

std::vector<Project> ProjectService::list(const WorkspaceAccess& access) {
  return db_.read([&](store::Connection& c) { return store::projects::list(c, access.workspaceId); });
}

Project ProjectService::get(const WorkspaceAccess& access, const std::string& id) {
  auto p = db_.read([&](store::Connection& c) { return store::projects::find(c, access.workspaceId, id); });
  if (!p) throw notFound("Project not found");
  return *p;
}

Project ProjectService::create(const WorkspaceAccess& access, const ProjectChanges& input) {
  if (!input.name) throw invalid("Project name is required");
  return uniqueNameGuard(kNameTaken, [&] {
    return db_.write([&](store::Connection& c) {
      Project p;
      p.id = crypto::newId();
      p.workspaceId = access.workspaceId;
      // The defaults go in before apply(), so that values from the input replace them.
      p.color = kDefaultProjectColor;
      p.currency = workspaceCurrency(c, access);  // new projects inherit the workspace's currency
      apply(c, p, input);
      auto key = nameKey(p.name);
      if (store::projects::nameTaken(c, p.workspaceId, key)) throw conflict(kNameTaken);
      store::projects::insert(c, p, key, nowMs());
      return p;
    });
  });
}

Project ProjectService::update(const WorkspaceAccess& access, const std::string& id, const ProjectChanges& changes) {
  return uniqueNameGuard(kNameTaken, [&] {
    return db_.write([&](store::Connection& c) {
      auto p = store::projects::find(c, access.workspaceId, id);
      if (!p) throw notFound("Project not found");
      apply(c, *p, changes);
      auto key = nameKey(p->name);
      // The project's own id goes along because an update that keeps the name would otherwise meet
      // its own row. The check runs on each update, whether or not the name changed.
      if (store::projects::nameTaken(c, p->workspaceId, key, p->id)) throw conflict(kNameTaken);
      store::projects::update(c, *p, key);
      return *p;
    });
  });
}

void ProjectService::remove(const WorkspaceAccess& access, const std::string& id) {
  // The workspace id is part of the removal, so a project of another workspace is reported as not
  // found.
  bool removed = db_.write([&](store::Connection& c) { return store::projects::remove(c, access.workspaceId, id); });
  if (!removed) throw notFound("Project not found");
}

}  // namespace orvella::domain
