#pragma once
// Application and system information, opening addresses in the browser, revealing files and path helpers,
// as the pages reach them.
#include <string>

#include "bridge/dispatcher.hpp"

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

void addAppCommands(CommandTable& table, DesktopPort& desktop);

// Only absolute http(s) addresses without spaces or control characters are handed to the browser.
bool isWebAddress(const std::string& url);

}  // namespace orvella::host
