#pragma once
// `orvella-server backup FILE` and `orvella-server restore FILE` for the embedded SQLite database.
#include <string>

#include "app/config.hpp"

namespace orvella::app {

// Exit codes: 0 done, 1 failed (the reason is printed).
int backupCommand(const Config& config, const std::string& file);
int restoreCommand(const Config& config, const std::string& file);

}  // namespace orvella::app
