#pragma once
// The widget window's pointer input as its page reaches it: is_cursor_over_widget, set_widget_interactive.
#include "bridge/dispatcher.hpp"

namespace orvella::host {

class WidgetPort {
 public:
  virtual ~WidgetPort() = default;
  virtual bool cursorOverWidget() = 0;
  virtual void setWidgetInteractive(bool interactive) = 0;
};

void addWidgetCommands(CommandTable& table, WidgetPort& widget);

}  // namespace orvella::host
