/*
 * Runs a callback in a write on the server's database, by default the SQLite file in its data
 * directory.
 */
#include "db_fixture.hpp"

namespace orvella::test {

void withDatabase(const TestServer& server, const std::function<void(store::Connection&)>& fn) {
  auto url = server.databaseUrl().empty() ? "sqlite:" + server.dataDir() + "/orvella.db" : server.databaseUrl();
  auto db = store::openDatabase({url, 1});
  db->write([&](store::Connection& c) { fn(c); });
}

}  // namespace orvella::test
