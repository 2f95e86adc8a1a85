/*
 * Recognises a per-user install from the path of the running program and puts a new release into
 * it. installRelease builds the release in a staging folder, checks it, renames it to its version
 * and only then moves the `current` link, so the link never names a half-unpacked folder.
 * currentProgram goes through that link and therefore follows the switch.
 */
#include "update/install_layout.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "update/package_unpack.hpp"
#include "update/release_offer.hpp"
#include "util/semver.hpp"

namespace orvella::host {

namespace fs = std::filesystem;

namespace {

// Staging folders sit inside versions/, so the later rename stays on one file system. One left by
// an interrupted run matches neither kept name and is removed by the final loop of the next
// successful install.
constexpr const char* kIncoming = ".incoming-";

std::string randomSuffix() {
  std::random_device rd;
  return std::to_string(::getpid()) + "-" + std::to_string(rd());
}

// Flushes the folder's entries, so that a rename in it survives a power cut. This is best effort:
// a failure is ignored.
void syncFolder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool isExecutableFile(const fs::path& p) {
  std::error_code ec;
  // Links are not followed, so a symbolic link at bin/orvella does not count as the program.
  auto st = fs::symlink_status(p, ec);
  return !ec && fs::is_regular_file(st) && (st.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

}  // namespace

fs::path currentProgram(const fs::path& root) { return root / "current" / "bin" / "orvella"; }

std::optional<PerUserInstall> findPerUserInstall(const fs::path& exe) {
  // <root>/versions/<version>/bin/orvella
  fs::path bin = exe.parent_path(), versionDir = bin.parent_path(), versions = versionDir.parent_path();
  // The path is matched from its end: /opt/x/versions/1.4.0/bin/orvella gives the root /opt/x and
  // the version 1.4.0.
  if (exe.filename() != "orvella" || bin.filename() != "bin" || versions.filename() != "versions") return std::nullopt;
  std::string version = versionDir.filename().string();
  if (!semver::parseSemVer(version)) return std::nullopt;
  fs::path root = versions.parent_path();
  std::error_code ec;
  if (!fs::is_symlink(root / "current", ec)) return std::nullopt;
  return PerUserInstall{root, version};
}

void installRelease(const PerUserInstall& install, const std::string& version, const fs::path& package) {
  // The version names a folder: only a semantic version (letters, digits, dots, dashes, plus) may.
  if (!semver::parseSemVer(version)) throw UpdateError("the release version is not a semantic version");
  // Without this check, the removal of an existing target below would delete the folder the
  // program is running from.
  if (version == install.runningVersion) throw UpdateError("this version is already running");
  fs::path versions = install.root / "versions";
  fs::path staging = versions / (kIncoming + version + "-" + randomSuffix());
  std::error_code ec;
  fs::create_directories(staging, ec);
  if (ec) throw UpdateError("the install folder cannot be written: " + ec.message());
  auto discard = [&] { fs::remove_all(staging, ec); };

  if (auto why = unpackPackage(package, staging); !why.empty()) {
    discard();
    throw UpdateError(why);
  }
  if (!isExecutableFile(staging / "bin" / "orvella")) {
    discard();
    throw UpdateError("the package has no program at bin/orvella");
  }
  fs::path target = versions / version;
  fs::remove_all(target, ec);  // an earlier, abandoned copy of the same release
  fs::rename(staging, target, ec);
  if (ec) {
    discard();
    throw UpdateError("the new version could not be put in place: " + ec.message());
  }
  syncFolder(versions);

  // A new link beside `current`, renamed over it: the switch is one atomic rename.
  fs::path next = install.root / (".current-" + randomSuffix());
  // The link text is relative, such as versions/1.5.0, so it stays valid if the root is moved.
  fs::create_directory_symlink(fs::path("versions") / version, next, ec);
  if (!ec) fs::rename(next, install.root / "current", ec);
  if (ec) {
    fs::remove(next, ec);
    fs::remove_all(target, ec);
    throw UpdateError("the new version could not be made current");
  }
  syncFolder(install.root);

  // Keep the new release and the one running now (it still runs until the restart); drop the rest.
  for (const auto& e : fs::directory_iterator(versions, ec)) {
    std::string name = e.path().filename().string();
    // With 1.4.0 running and 1.5.0 just installed, 1.3.0 goes and the other two stay. A folder
    // that cannot be removed does not fail the install.
    if (name != version && name != install.runningVersion) fs::remove_all(e.path(), ec);
  }
}

}  // namespace orvella::host
