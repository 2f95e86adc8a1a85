/*
 * Registers the shortcut commands, which take the page's text and pass it to the ShortcutPort.
 * Registering parses the text first, so one without a key is refused before the port is called;
 * unregistering and querying pass the text on unparsed.
 */
#include "bridge/shortcut_operations.hpp"

namespace orvella::host {

namespace json = boost::json;

void addShortcutCommands(CommandTable& t, ShortcutPort& shortcuts) {
  t.add("shortcut_register", [&shortcuts](const CallContext& ctx, const json::object& args) -> json::value {
    std::string text = requireText("shortcut_register", args, "shortcut");
    auto combination = parseCombination(text);
    if (!combination) throw BridgeError("shortcut `" + text + "` has no key");
    // The calling window's label goes along, as presses are delivered there. Empty text means
    // success.
    std::string error = shortcuts.registerShortcut(text, *combination, ctx.window);
    if (!error.empty()) throw BridgeError("shortcut `" + text + "` could not be registered: " + error);
    return nullptr;
  });
  t.add("shortcut_unregister", [&shortcuts](const CallContext&, const json::object& args) -> json::value {
    // The port's result is dropped, so the page gets null whether it was true or false.
    shortcuts.unregisterShortcut(requireText("shortcut_unregister", args, "shortcut"));
    return nullptr;
  });
  t.add("shortcut_unregister_all", [&shortcuts](const CallContext&, const json::object&) -> json::value {
    shortcuts.unregisterAll();
    return nullptr;
  });
  t.add("shortcut_is_registered", [&shortcuts](const CallContext&, const json::object& args) -> json::value {
    return shortcuts.isRegistered(requireText("shortcut_is_registered", args, "shortcut"));
  });
}

}  // namespace orvella::host
