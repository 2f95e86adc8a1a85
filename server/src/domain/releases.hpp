#pragma once
// The release manifest the desktop host reads to offer updates.
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvella::domain {

struct ReleasePlatform {
  std::string url;
  std::string signature;  // minisign signature text of the package
};

struct ReleaseManifest {
  std::string version;
  std::string notes;
  std::string pubDate;  // RFC 3339, as published
  std::vector<std::pair<std::string, ReleasePlatform>> platforms;  // e.g. "linux-x86_64"
};

// Reads and checks one manifest; throws DomainError(invalid) naming what is wrong.
ReleaseManifest parseReleaseManifest(std::string_view json);

class ReleaseCatalogue {
 public:
  explicit ReleaseCatalogue(std::string dir) : dir_(std::move(dir)) {}
  // The valid manifest with the highest version in the folder; 404 when none is published. Manifests that
  // fail the checks are skipped and logged.
  ReleaseManifest latest() const;

 private:
  std::string dir_;
};

}  // namespace orvella::domain
