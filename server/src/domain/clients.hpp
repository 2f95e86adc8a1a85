/*
 * Offers the operations on a workspace's clients, each taking the caller's workspace access, with
 * one partial input type shared by creation and update.
 */
#pragma once
// Clients of a workspace: whom projects are done for.
#include <optional>
#include <string>
#include <vector>

#include "domain/workspaces.hpp"
#include "model/client.hpp"
#include "store/database.hpp"

namespace orvella::domain {

// An absent field leaves the stored value alone on update and takes the default on creation, where
// only the name is required.
struct ClientChanges {
  std::optional<std::string> name;
  std::optional<std::string> color;
  // Two levels: the outer one says whether the description is to change, the inner one whether
  // there is a text.
  std::optional<std::optional<std::string>> description;
  std::optional<std::string> currency;
};

inline constexpr const char* kDefaultClientColor = "#f59e0b";

class ClientService {
 public:
  explicit ClientService(store::Database& db) : db_(db) {}

  std::vector<Client> list(const WorkspaceAccess& access);
  Client get(const WorkspaceAccess& access, const std::string& id);
  Client create(const WorkspaceAccess& access, const ClientChanges& input);
  Client update(const WorkspaceAccess& access, const std::string& id, const ClientChanges& changes);
  // Its projects stay, without a client.
  void remove(const WorkspaceAccess& access, const std::string& id);

 private:
  // Held by reference, so the database must outlive the service.
  store::Database& db_;
};

}  // namespace orvella::domain
