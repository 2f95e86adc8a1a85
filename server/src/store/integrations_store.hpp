#pragma once
// Integration instances of users: plain settings and mappings as JSON text, secrets as sealed texts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/integration.hpp"
#include "store/database.hpp"

namespace orvella::store::integrations {

// The user's instances, oldest first.
std::vector<domain::IntegrationInstance> listForUser(Connection& c, const std::string& userId);
std::int64_t countForUser(Connection& c, const std::string& userId);
std::optional<domain::IntegrationInstance> find(Connection& c, const std::string& id);
void insert(Connection& c, const domain::IntegrationInstance& instance);
// Writes every field but the owner, the kind and the creation time.
void update(Connection& c, const domain::IntegrationInstance& instance);
bool remove(Connection& c, const std::string& userId, const std::string& id);

}  // namespace orvella::store::integrations
