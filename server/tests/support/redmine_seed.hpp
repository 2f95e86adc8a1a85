#pragma once
// What scripts/redmine-test.sh seeded into the throw-away Redmine: its address, the two API keys and every
// id, read from ORVELLA_TEST_REDMINE_URL / ORVELLA_TEST_REDMINE_SEED. Tests skip without them.
#include <boost/json/object.hpp>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvella::test {

struct RedmineSeed {
  std::string url;
  unsigned short port = 0;
  boost::json::object ids;
  std::string adminKey, userKey;
  std::int64_t id(std::string_view group, std::string_view name) const;
  std::string idText(std::string_view group, std::string_view name) const { return std::to_string(id(group, name)); }
};

// Null when no Redmine was named for this run.
const RedmineSeed* redmineSeed();

}  // namespace orvella::test
