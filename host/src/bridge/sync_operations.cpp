/*
 * Registers the command by which a page gives the SyncService its address and token, or takes them
 * away.
 */
#include "bridge/sync_operations.hpp"

namespace orvella::host {

namespace json = boost::json;

void addSyncCommands(CommandTable& table, SyncService& sync) {
  table.add("set_sync_config", [&sync](const CallContext&, const json::object& args) -> json::value {
    auto baseUrl = optionalText("set_sync_config", args, "baseUrl");
    auto token = optionalText("set_sync_config", args, "token");
    std::optional<SyncConfig> config;
    // Both are needed: if either is absent or null, the service gets nullopt.
    if (baseUrl && token) config = SyncConfig{*baseUrl, *token};
    sync.setConfig(std::move(config));
    return nullptr;
  });
}

}  // namespace orvella::host
