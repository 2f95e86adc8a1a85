#pragma once
// The entries revision of a workspace: a number that grows with every committed change to what its entry
// pages show (an entry, its tags or links, or the name, colour or client of a tag or project it names).
// Whoever read it before reading a page knows the page is still current while the number is unchanged, on
// every instance, since the number lives in the database beside the data. Database triggers keep it, in the
// transaction of the change, whichever code path (or cascade) makes that change.
#include <string>

#include "store/database.hpp"

namespace orvella::store::revision_sql {

// The migration that adds the column and its triggers. Released: what it returns never changes.
std::string migration(Engine engine);

}  // namespace orvella::store::revision_sql
