// Must not compile: routes reach issue trackers through the domain's port; only app/ knows the adapters.
#include "api/context.hpp"
#include "trackers/redmine/redmine_tracker.hpp"
