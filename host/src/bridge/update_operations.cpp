/*
 * Registers the commands that look for an update, install it and restart the program. The check
 * and the download run as jobs on the BackgroundWorker, one after the other, and reply from its
 * thread; the restart runs on the calling thread.
 */
#include "bridge/update_operations.hpp"

#include <unistd.h>

namespace orvella::host {

namespace json = boost::json;

void addUpdateCommands(CommandTable& t, Updater& updater, BackgroundWorker& worker, RestartPort& restart) {
  t.addAsync("update_check", [&updater, &worker](const CallContext&, const json::object&, ReplyFn reply) {
    worker.post([&updater, reply] {
      try {
        auto offer = updater.check();
        // No offer is a success with a null value, not an error.
        if (!offer) return reply({true, nullptr, {}});
        reply({true, json::object{{"version", offer->version}, {"notes", offer->notes}, {"pubDate", offer->pubDate}}, {}});
      } catch (const std::exception& e) {
        // Caught inside the job, because the worker's loop has no handler and an escaping
        // exception would end the process.
        reply({false, nullptr, std::string("update check failed: ") + e.what()});
      }
    });
  });
  t.addAsync("update_download_and_install", [&updater, &worker](const CallContext&, const json::object&, ReplyFn reply) {
    worker.post([&updater, reply] {
      try {
        updater.downloadAndInstall();
        reply({true, nullptr, {}});
      } catch (const std::exception& e) {
        reply({false, nullptr, std::string("update failed: ") + e.what()});
      }
    });
  });
  t.add("process_restart", [&updater, &restart](const CallContext&, const json::object&) -> json::value {
    auto program = updater.restartProgram();
    std::error_code ec;
    // With ec a missing file gives false instead of throwing; access then checks the right to
    // execute.
    if (!std::filesystem::is_regular_file(program, ec) || ::access(program.c_str(), X_OK) != 0)
      throw BridgeError("command `process_restart` failed: " + program.string() + " cannot be started");
    restart.restartInto(program);
    return nullptr;
  });
}

}  // namespace orvella::host
