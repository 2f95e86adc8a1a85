#pragma once
// The process's open-file limit, which bounds how many connections the service can hold.
#include <cstddef>

namespace orvella::app {

// Raises the soft RLIMIT_NOFILE to the hard limit (the default soft limit of 1024 is far below what a
// server holding many idle event streams needs) and returns the soft limit in force afterwards.
std::size_t raiseOpenFileLimit();

// Connections to allow under an open-file limit: the rest is kept for the database, the SQLite files, mail,
// PDF renderer pipes and the log, so a full connection table never starves them.
std::size_t connectionCapFor(std::size_t openFileLimit);

}  // namespace orvella::app
