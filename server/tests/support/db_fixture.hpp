#pragma once
// Direct writes to the database of the server under test, for fixtures no API call makes yet.
#include <functional>
#include <string>

#include "store/database.hpp"
#include "test_server.hpp"

namespace orvella::test {

void withDatabase(const TestServer& server, const std::function<void(store::Connection&)>& fn);

}  // namespace orvella::test
