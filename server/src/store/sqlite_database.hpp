#pragma once
#include <memory>
#include <string>

#include "store/database.hpp"

namespace orvella::store {

// WAL mode, one writer connection (SQLite allows one writer at a time anyway) and a pool of readers.
std::unique_ptr<Database> openSqlite(const std::string& path, int readers);

}  // namespace orvella::store
