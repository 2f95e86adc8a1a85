/*
 * Declares the reads and writes on workspaces, their members and roles as free functions that each
 * take the Connection to run on. The lookups of a single workspace, role or membership return an
 * optional, so a caller has to test the result before using it.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"
#include "store/database.hpp"

namespace orvella::store::workspaces {

// The user's workspaces with their role and member count; shared ones by name, the personal one last.
std::vector<domain::Workspace> listForUser(Connection& c, const std::string& userId);
std::optional<domain::Workspace> forUser(Connection& c, const std::string& workspaceId, const std::string& userId);
std::optional<domain::Role> roleOf(Connection& c, const std::string& workspaceId, const std::string& userId);

// Pairs the role with the entries revision, so that a caller needing both gets them from one
// membership() call instead of a roleOf() and a second lookup.
struct Membership {
  domain::Role role;
  std::int64_t entriesRevision;  // see store/revision_sql.hpp
};
std::optional<Membership> membership(Connection& c, const std::string& workspaceId, const std::string& userId);
std::optional<std::string> personalOf(Connection& c, const std::string& userId);
bool slugTaken(Connection& c, const std::string& slug, const std::string& exceptId = {});

void insert(Connection& c, const domain::Workspace& w, const std::optional<std::string>& personalUserId,
            std::int64_t now);
void update(Connection& c, const domain::Workspace& w);
void remove(Connection& c, const std::string& id);
void addMember(Connection& c, const std::string& workspaceId, const std::string& userId, domain::Role role,
               std::int64_t now);

}  // namespace orvella::store::workspaces
