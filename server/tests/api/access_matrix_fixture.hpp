#pragma once
// The world the access matrix runs in: one shared workspace with a user in every role (and a spare member
// whose records are "someone else's" to everyone), one of each record the routes name, and makers of fresh
// records for the calls that destroy what they name. Records are known by placeholder names ("<project>");
// those starting with "my" stand for the caller's own record ("<myEntry>").
#include <map>
#include <string>

#include "organisation_fixture.hpp"

namespace orvella::test::matrix {

using Vars = std::map<std::string, std::string>;

struct Team {
  Account owner, admin, member, viewer;
  Account spare;     // a plain member that nobody in the table plays
  Account outsider;  // signed in, owner of nothing but their personal workspace
  Account administrator;  // isAdmin, and a member of nothing but their personal workspace
  Vars records;  // ws, project, client, tag, rates, invitation, the spare's entry, block and goal, a flag override, …
  std::map<std::string, Vars> own;  // per role: myId, myEntry, mySched, myGoal, myPersonal

  const Account& as(const std::string& role) const;
};

// Builds the team and its records (the viewer's entry, block and goal date from when they were a member).
Team makeTeam();

// Fresh records made for one allowed call that destroys its target: the placeholders they replace.
namespace fresh {
Vars project(const Team& t, const std::string& role);
Vars client(const Team& t, const std::string& role);
Vars tag(const Team& t, const std::string& role);
Vars myEntry(const Team& t, const std::string& role);
Vars sparesEntry(const Team& t, const std::string& role);
Vars mySched(const Team& t, const std::string& role);
Vars sparesSched(const Team& t, const std::string& role);
Vars myGoal(const Team& t, const std::string& role);
Vars projectRate(const Team& t, const std::string& role);
Vars projectTagRate(const Team& t, const std::string& role);
Vars clientRate(const Team& t, const std::string& role);
Vars clientTagRate(const Team& t, const std::string& role);
Vars workspaceRate(const Team& t, const std::string& role);
Vars invitation(const Team& t, const std::string& role);
Vars workspace(const Team& t, const std::string& role);       // a new workspace of the owner
Vars spareMember(const Team& t, const std::string& role);     // a new plain member of the team's workspace
Vars workspaceToLeave(const Team& t, const std::string& role);  // a new workspace where the caller has their role
// a new workspace of the team's owner with a new admin as <spare>, to hand over
Vars workspaceToHandOver(const Team& t, const std::string& role);
Vars flagOverride(const Team& t, const std::string& role);
}  // namespace fresh

// Replaces every <name> by vars[name] (angle brackets: bodies are JSON); <unique>, <email> and <date> are new
// on every use. An unknown name fails the test.
std::string fill(const std::string& text, const Vars& vars);

// After the whole table: every record refused callers aimed at is still there, unchanged in kind.
void expectTeamIntact(const Team& t);
// Takes the team's flag overrides away again: the administration tests expect the flag as it ships.
void removeFlagOverrides(const Team& t);

}  // namespace orvella::test::matrix
