#pragma once
// Semantic versions: the release manifest's `version` and the running program's, in precedence order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvella::semver {

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> preRelease;  // empty for a release; a pre-release sorts before its release
};

// MAJOR.MINOR.PATCH with an optional -pre.release and +build (ignored in comparisons); nullopt otherwise.
std::optional<SemVer> parseSemVer(std::string_view text);
// Negative, zero or positive, in semantic-version precedence.
int compareSemVer(const SemVer& a, const SemVer& b);

}  // namespace orvella::semver
