#pragma once
// The self-updater: asks the service's manifest for a newer release, downloads its package, refuses it
// unless its minisign signature verifies against the built-in key, installs it and names the program a
// restart starts. Calls block on the network: run them off the main thread.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "update/http_download.hpp"
#include "update/install_layout.hpp"
#include "update/minisign.hpp"
#include "update/release_offer.hpp"

namespace orvella::host {

struct UpdaterSettings {
  std::string manifestUrl;    // the service's base address + "/api/updates/latest.json"
  std::string runningVersion;
  std::string platformKey;    // currentPlatformKey()
  std::string publicKey;      // the built-in key, 152 characters; empty in a build made without one
  std::optional<PerUserInstall> install;  // nullopt: this copy is not updated by itself
  std::filesystem::path runningProgram;   // what a restart starts when nothing was installed
  DownloadLimits manifestLimits{1 << 20, std::chrono::seconds(30)};
  DownloadLimits packageLimits{512ull << 20, std::chrono::seconds(900)};
};

class Updater {
 public:
  explicit Updater(UpdaterSettings settings);

  // The release on offer, remembered for downloadAndInstall; nullopt when there is none (or when this copy
  // is not one the updater may replace). Throws UpdateError when the manifest cannot be had or read.
  std::optional<ReleaseOffer> check();
  // Downloads, verifies and installs the release the last check offered. Throws UpdateError; the running
  // version and `current` then stay as they were.
  void downloadAndInstall();
  // The program a restart starts: the newly installed one, or this one again.
  std::filesystem::path restartProgram() const;

  // Makes a running download give up (host shutdown).
  void cancel() { cancelled_ = true; }

 private:
  UpdaterSettings settings_;
  std::optional<minisign::PublicKey> key_;
  std::string keyProblem_;
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  std::optional<ReleaseOffer> offer_;
  bool installed_ = false;
};

}  // namespace orvella::host
