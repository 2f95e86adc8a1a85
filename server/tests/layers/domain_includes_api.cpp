// Must not compile: the domain knows nothing of the JSON API above it.
#include "api/context.hpp"
#include "domain/time_entries.hpp"
