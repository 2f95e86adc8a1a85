/*
 * Lists, reads, creates, changes and deletes clients within the workspace the caller has access
 * to. Creating and updating share one routine that checks and copies the given fields, then test
 * the name's key and store the client in the same write transaction. Both run under the same name
 * guard and report a clash with the same message.
 */
#include "domain/clients.hpp"

#include "domain/colors.hpp"
#include "domain/errors.hpp"
#include "domain/resource_names.hpp"
#include "domain/validation.hpp"
#include "store/clients_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {
const char* kNameTaken = "A client with this name already exists";

// Touches only the fields that are given, so it works over fresh defaults as well as over a stored
// client. A bad value throws with earlier fields already changed; callers must store the client
// only after this returns.
void apply(Client& cl, const ClientChanges& ch) {
  if (ch.name) cl.name = checkedResourceName(*ch.name, "Client");
  if (ch.color) {
    if (!isValidColor(*ch.color)) throw invalid("Color must be # followed by six hexadecimal digits");
    cl.color = *ch.color;
  }
  if (ch.description) cl.description = checkedDescription(*ch.description);
  if (ch.currency) {
    if (!isValidCurrency(*ch.currency)) throw invalid("Currency must be one of CZK, USD, EUR");
    cl.currency = *ch.currency;
  }
}
}  // namespace

std::vector<Client> ClientService::list(const WorkspaceAccess& access) {
  return db_.read([&](store::Connection& c) { return store::clients::list(c, access.workspaceId); });
}

Client ClientService::get(const WorkspaceAccess& access, const std::string& id) {
  auto cl = db_.read([&](store::Connection& c) { return store::clients::find(c, access.workspaceId, id); });
  if (!cl) throw notFound("Client not found");
  return *cl;
}

Client ClientService::create(const WorkspaceAccess& access, const ClientChanges& input) {
  if (!input.name) throw invalid("Client name is required");
  return uniqueNameGuard(kNameTaken, [&] {
    return db_.write([&](store::Connection& c) {
      Client cl;
      cl.id = crypto::newId();
      cl.workspaceId = access.workspaceId;
      // Defaults are set before apply, so a given colour or currency replaces them; the other way
      // round they would overwrite the caller's choice.
      cl.color = kDefaultClientColor;
      cl.currency = workspaceCurrency(c, access);
      apply(cl, input);
      auto key = nameKey(cl.name);
      // Asked inside the transaction that inserts, so the answer still holds when the row is
      // written.
      if (store::clients::nameTaken(c, cl.workspaceId, key)) throw conflict(kNameTaken);
      store::clients::insert(c, cl, key, nowMs());
      return cl;
    });
  });
}

Client ClientService::update(const WorkspaceAccess& access, const std::string& id, const ClientChanges& changes) {
  return uniqueNameGuard(kNameTaken, [&] {
    return db_.write([&](store::Connection& c) {
      // Read in the same transaction as the update: the whole client is written back, and an older
      // copy could undo another writer's change to a field not given here.
      auto cl = store::clients::find(c, access.workspaceId, id);
      if (!cl) throw notFound("Client not found");
      apply(*cl, changes);
      auto key = nameKey(cl->name);
      // The client's own id is passed along so that an update which keeps the name does not clash
      // with itself.
      if (store::clients::nameTaken(c, cl->workspaceId, key, cl->id)) throw conflict(kNameTaken);
      store::clients::update(c, *cl, key);
      return *cl;
    });
  });
}

void ClientService::remove(const WorkspaceAccess& access, const std::string& id) {
  bool removed = db_.write([&](store::Connection& c) { return store::clients::remove(c, access.workspaceId, id); });
  if (!removed) throw notFound("Client not found");
}

}  // namespace orvella::domain
