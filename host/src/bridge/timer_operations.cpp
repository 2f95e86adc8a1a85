/*
 * Registers the command that passes the running state reported by a page to the IconPort; anything
 * but a boolean `active` is answered with an error.
 */
#include "bridge/timer_operations.hpp"

namespace orvella::host {

namespace json = boost::json;

void addTimerCommands(CommandTable& table, IconPort& icons) {
  table.add("set_timer_active", [&icons](const CallContext&, const json::object& args) -> json::value {
    bool active = requireBool("set_timer_active", args, "active");
    icons.showTimerRunning(active);
    return nullptr;
  });
}

}  // namespace orvella::host
