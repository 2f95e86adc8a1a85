/*
 * Checks the stored rollups workspace by workspace and prints a bounded report; the return value
 * serves as the exit code.
 */
#include "app/verify_aggregates.hpp"

#include <ostream>

#include "store/rollups_store.hpp"

namespace orvella::app {

int verifyAggregatesCommand(store::Database& db, std::ostream& out) {
  constexpr std::size_t kListed = 20;
  std::size_t workspaces = 0, differences = 0;
  // The IDs are collected once up front, so a workspace created during the run is not checked.
  auto ids = db.read([](store::Connection& c) {
    std::vector<std::string> v;
    for (const auto& r : c.query("SELECT id FROM workspaces ORDER BY id")) v.push_back(r.text(0));
    return v;
  });
  for (const auto& id : ids) {
    // One workspace per read: a snapshot in which entries and rollups agree, without holding every workspace.
    auto found = db.read([&](store::Connection& c) { return store::rollups::verify(c, id); });
    ++workspaces;
    for (const auto& d : found) {
      // The counter rises for unlisted rows too: 25 differences print 20 lines, then "... and 5
      // more", and the total says 25.
      if (differences++ < kListed)
        out << "workspace " << d.workspaceId << " kind " << d.kind << " level " << d.level << " bucket " << d.bucket
            << " key '" << d.dim << "' billable " << d.billable << ": " << d.detail << "\n";
    }
  }
  if (differences > kListed) out << "... and " << differences - kListed << " more\n";
  out << workspaces << " workspaces checked, " << differences << " rows differ\n";
  return differences == 0 ? 0 : 1;
}

}  // namespace orvella::app
