// Must not compile: storage sits below the domain and may not reach up into it.
#include "domain/time_entries.hpp"
#include "store/time_entries_store.hpp"
