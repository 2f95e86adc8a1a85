#pragma once
// The service address and session token the sync loop follows the timer with, as the page hands them
// over: set_sync_config.
#include "bridge/dispatcher.hpp"
#include "sync/sync_service.hpp"

namespace orvella::host {

void addSyncCommands(CommandTable& table, SyncService& sync);

}  // namespace orvella::host
