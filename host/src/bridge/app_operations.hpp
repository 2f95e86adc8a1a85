#pragma once
// Application and system information, opening addresses in the browser, revealing files, path helpers and
// the system-wide shortcut registry, as the pages reach them.
#include <string>

#include "bridge/dispatcher.hpp"
#include "bridge/shortcut_combination.hpp"

namespace orvella::host {

struct OsInfo {
  std::string platform = "linux", family = "unix", type = "linux", version, locale, arch;
};

class DesktopPort {
 public:
  virtual ~DesktopPort() = default;
  virtual bool openUrl(const std::string& url) = 0;          // default browser
  virtual bool revealFile(const std::string& path) = 0;      // file manager, showing the folder
  virtual OsInfo osInfo() = 0;
  virtual std::string runtimeVersion() = 0;                  // the web view's version
  virtual std::string directory(const std::string& name) = 0;  // "home", "appData", …; empty when unknown
};

class ShortcutPort {
 public:
  virtual ~ShortcutPort() = default;
  // Presses are delivered to `window`; an error text when the system refuses the combination.
  virtual std::string registerShortcut(const std::string& text, const Combination& combination,
                                       const std::string& window) = 0;
  virtual bool unregisterShortcut(const std::string& text) = 0;
  virtual void unregisterAll() = 0;
  virtual bool isRegistered(const std::string& text) = 0;
};

void addAppCommands(CommandTable& table, DesktopPort& desktop, ShortcutPort& shortcuts);

// Only absolute http(s) addresses without spaces or control characters are handed to the browser.
bool isWebAddress(const std::string& url);

}  // namespace orvella::host
