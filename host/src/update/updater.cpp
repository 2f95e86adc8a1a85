/*
 * Carries an update from the manifest to the installed package. check() stores the offer,
 * downloadAndInstall() works on a copy of it, and restartProgram() reads the flag that a finished
 * install sets. The mutex guards the offer and that flag and is not held during downloads or
 * installation, so those do not block other callers.
 */
#include "update/updater.hpp"

#include <unistd.h>

#include <random>

namespace orvella::host {

namespace fs = std::filesystem;

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {
  if (settings_.publicKey.empty()) {
    // A missing or unusable key does not stop construction or check(); downloadAndInstall() throws
    // this text before it downloads anything.
    keyProblem_ = "this build has no update key, so no package can be verified; install updates by hand";
  } else {
    std::string why;
    key_ = minisign::parseEncodedPublicKey(settings_.publicKey, &why);
    if (!key_) keyProblem_ = "this build's update key is unusable (" + why + "), so no package can be verified";
  }
}

std::optional<ReleaseOffer> Updater::check() {
  if (!settings_.install) {
    std::lock_guard l(mutex_);
    offer_.reset();
    return std::nullopt;
  }
  std::string manifest = downloadText(settings_.manifestUrl, settings_.manifestLimits, [this] { return cancelled_.load(); });
  auto offer = offerFromManifest(manifest, settings_.runningVersion, settings_.platformKey);
  std::lock_guard l(mutex_);
  offer_ = offer;
  return offer;
}

void Updater::downloadAndInstall() {
  std::optional<ReleaseOffer> offer;
  {
    std::lock_guard l(mutex_);
    offer = offer_;
  }
  if (!offer) throw UpdateError("no release is on offer: check for updates first");
  if (!settings_.install) throw UpdateError("this copy of the program is not updated by itself");
  if (!key_) throw UpdateError(keyProblem_);

  std::random_device rd;
  fs::path download = settings_.install->root / (".download-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  // Declared before the download starts, so a partial, refused or installed package file is
  // removed on every way out. The error_code keeps the destructor from throwing while an exception
  // unwinds.
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code ec;
      fs::remove(p, ec);
    }
  } removeDownload{download};
  downloadFile(offer->url, download, settings_.packageLimits, [this] { return cancelled_.load(); });
  // Must come before installRelease: a non-empty answer throws, so a refused package is never
  // unpacked.
  if (auto why = minisign::verifyFile(*key_, offer->signature, download); !why.empty())
    throw UpdateError("the package was refused: " + why);
  installRelease(*settings_.install, offer->version, download);
  std::lock_guard l(mutex_);
  installed_ = true;
}

fs::path Updater::restartProgram() const {
  std::lock_guard l(mutex_);
  if (installed_ && settings_.install) return currentProgram(settings_.install->root);
  return settings_.runningProgram;
}

}  // namespace orvella::host
