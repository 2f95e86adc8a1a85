#pragma once
// The persisted key-value store as the pages reach it: store_load, store_get, store_set, store_has,
// store_delete, store_clear, store_reset, store_keys, store_values, store_entries, store_length,
// store_reload, store_save. Every change is written at once ("automatic saving").
#include "bridge/dispatcher.hpp"
#include "store/store_file.hpp"

namespace orvella::host {

void addStoreCommands(CommandTable& table, StoreFiles& stores);

}  // namespace orvella::host
