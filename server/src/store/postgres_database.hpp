#pragma once
#include <memory>
#include <string>

#include "store/database.hpp"

namespace orvella::store {

// A fixed-size pool of libpq connections, opened lazily and reset when the server drops them.
std::unique_ptr<Database> openPostgres(const std::string& conninfo, int poolSize);

// "?" placeholders to "$1", "$2", ... skipping quoted text; exposed for tests.
std::string numberPlaceholders(std::string_view sql);

}  // namespace orvella::store
