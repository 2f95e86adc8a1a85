#pragma once
// The per-user install that updates itself without root (docs/updates.md):
//   <root>/versions/<version>/bin/orvella   one folder per installed release
//   <root>/current -> versions/<version>    switched atomically; the launcher starts current/bin/orvella
#include <filesystem>
#include <optional>
#include <string>

namespace orvella::host {

struct PerUserInstall {
  std::filesystem::path root;
  std::string runningVersion;  // the folder the running program was started from
};

// The install the executable at `exe` (its real path) belongs to; nullopt for any other copy (a
// distribution package, a build folder), which leaves updates to whoever put it there.
std::optional<PerUserInstall> findPerUserInstall(const std::filesystem::path& exe);

// Unpacks `package` into versions/<version> and switches `current` to it. Throws UpdateError; then
// `current` and the running version's folder are as they were and no half-unpacked folder is left.
// Afterwards only the new version and the running one are kept.
void installRelease(const PerUserInstall& install, const std::string& version, const std::filesystem::path& package);

// What a restart starts: the `current` program of the install.
std::filesystem::path currentProgram(const std::filesystem::path& root);

}  // namespace orvella::host
