#include "bridge/widget_operations.hpp"

namespace orvella::host {

namespace json = boost::json;

void addWidgetCommands(CommandTable& table, WidgetPort& widget) {
  table.add("is_cursor_over_widget", [&widget](const CallContext&, const json::object&) -> json::value {
    return widget.cursorOverWidget();
  });
  // Anything but a boolean `interactive` leaves the widget taking input: a pill that cannot be clicked is
  // worse than one that swallows a click. The UI ignores errors of this command, so there is none.
  table.add("set_widget_interactive", [&widget](const CallContext&, const json::object& args) -> json::value {
    const auto* v = args.if_contains("interactive");
    widget.setWidgetInteractive(v && v->is_bool() ? v->as_bool() : true);
    return nullptr;
  });
}

}  // namespace orvella::host
