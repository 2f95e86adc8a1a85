#pragma once
// The host's own four commands: set_timer_active, set_sync_config, is_cursor_over_widget,
// set_widget_interactive.
#include "bridge/dispatcher.hpp"
#include "sync/sync_service.hpp"

namespace orvella::host {

class IconPort {
 public:
  virtual ~IconPort() = default;
  // Running icon or default icon on the tray and on the main window (each only where it exists).
  virtual void showTimerRunning(bool running) = 0;
};

class WidgetPort {
 public:
  virtual ~WidgetPort() = default;
  virtual bool cursorOverWidget() = 0;
  virtual void setWidgetInteractive(bool interactive) = 0;
};

void addTimerCommands(CommandTable& table, IconPort& icons, SyncService& sync, WidgetPort& widget);

}  // namespace orvella::host
