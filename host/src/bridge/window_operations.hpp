#pragma once
// Window operations on the calling window or one named by `label`, and monitor and cursor queries.
// Only the operations of the allowed list exist; always-on-top, cursor-event and the like are not here
// and are therefore refused.
#include <string>
#include <vector>

#include "bridge/dispatcher.hpp"

namespace orvella::host {

struct WindowInfo {
  double scaleFactor = 1;
  int innerX = 0, innerY = 0, outerX = 0, outerY = 0;  // physical pixels
  int innerWidth = 0, innerHeight = 0, outerWidth = 0, outerHeight = 0;
  std::string title, theme = "light";
  bool fullscreen = false, minimized = false, maximized = false, focused = false, decorated = true,
       resizable = true, maximizable = true, minimizable = true, closable = true, visible = false, enabled = true,
       alwaysOnTop = false;
};

struct MonitorInfo {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;  // physical pixels
  double scaleFactor = 1;
};

class WindowsPort {
 public:
  virtual ~WindowsPort() = default;
  virtual std::vector<std::string> labels() = 0;
  virtual bool exists(const std::string& label) = 0;
  virtual WindowInfo info(const std::string& label) = 0;
  virtual void show(const std::string& label) = 0;
  virtual void hide(const std::string& label) = 0;
  virtual void close(const std::string& label) = 0;
  virtual void center(const std::string& label) = 0;
  virtual void minimize(const std::string& label) = 0;
  virtual void unminimize(const std::string& label) = 0;
  virtual void maximize(const std::string& label) = 0;
  virtual void toggleMaximize(const std::string& label) = 0;
  virtual void setFocus(const std::string& label) = 0;
  virtual void setSize(const std::string& label, int width, int height) = 0;  // logical pixels
  virtual void setPosition(const std::string& label, int x, int y) = 0;       // logical pixels
  virtual void startDragging(const std::string& label) = 0;
  virtual std::vector<MonitorInfo> monitors() = 0;
  virtual std::optional<MonitorInfo> primaryMonitor() = 0;
  virtual std::optional<MonitorInfo> currentMonitor(const std::string& label) = 0;
  virtual std::optional<MonitorInfo> monitorAt(int x, int y) = 0;
  virtual std::pair<int, int> cursorPosition() = 0;
};

void addWindowCommands(CommandTable& table, WindowsPort& windows);

}  // namespace orvella::host
