#pragma once
// Reading the service's release manifest: is there a release newer than this one for this system?
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvella::host {

// Any reason an update check or install failed; the text goes to the page as the command's error.
struct UpdateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ReleaseOffer {
  std::string version, notes, pubDate;
  std::string url, signature;  // of this system's package
};

// This system's key in the manifest's `platforms`: "linux-" and the machine ("x86_64", "aarch64", …).
std::string currentPlatformKey();

// The manifest's release when it is newer than `running` and has a package for `platform`; nullopt
// otherwise. Throws UpdateError when the manifest is not one.
std::optional<ReleaseOffer> offerFromManifest(std::string_view json, std::string_view running, std::string_view platform);

}  // namespace orvella::host
