#pragma once
// The system-wide shortcut registry as the pages reach it: shortcut_register, shortcut_unregister,
// shortcut_unregister_all, shortcut_is_registered.
#include <string>

#include "bridge/dispatcher.hpp"
#include "bridge/shortcut_combination.hpp"

namespace orvella::host {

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

void addShortcutCommands(CommandTable& table, ShortcutPort& shortcuts);

}  // namespace orvella::host
