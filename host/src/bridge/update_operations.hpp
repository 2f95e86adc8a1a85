#pragma once
// The updater as the pages reach it: update_check, update_download_and_install, process_restart.
#include <filesystem>

#include "bridge/background_worker.hpp"
#include "bridge/dispatcher.hpp"
#include "update/updater.hpp"

namespace orvella::host {

class RestartPort {
 public:
  virtual ~RestartPort() = default;
  // Ends this process once the command has answered and starts `program` in its place.
  virtual void restartInto(const std::filesystem::path& program) = 0;
};

// The network and disk work runs on `worker`; the answers reach the page from that thread.
void addUpdateCommands(CommandTable& table, Updater& updater, BackgroundWorker& worker, RestartPort& restart);

}  // namespace orvella::host
