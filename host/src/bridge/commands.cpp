#include "bridge/commands.hpp"

namespace orvella::host {

namespace json = boost::json;

void addTimerCommands(CommandTable& table, IconPort& icons, SyncService& sync, WidgetPort& widget) {
  table.add("set_timer_active", [&icons](const CallContext&, const json::object& args) -> json::value {
    bool active = requireBool("set_timer_active", args, "active");
    icons.showTimerRunning(active);
    return nullptr;
  });
  table.add("set_sync_config", [&sync](const CallContext&, const json::object& args) -> json::value {
    auto baseUrl = optionalText("set_sync_config", args, "baseUrl");
    auto token = optionalText("set_sync_config", args, "token");
    std::optional<SyncConfig> config;
    if (baseUrl && token) config = SyncConfig{*baseUrl, *token};
    sync.setConfig(std::move(config));
    return nullptr;
  });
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
