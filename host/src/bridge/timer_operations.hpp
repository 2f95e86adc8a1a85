#pragma once
// The running state the page reports, shown on the tray and main window icons: set_timer_active.
#include "bridge/dispatcher.hpp"

namespace orvella::host {

class IconPort {
 public:
  virtual ~IconPort() = default;
  // Running icon or default icon on the tray and on the main window (each only where it exists).
  virtual void showTimerRunning(bool running) = 0;
};

void addTimerCommands(CommandTable& table, IconPort& icons);

}  // namespace orvella::host
