#include "app/data_dir.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "util/log.hpp"

namespace orvella::app {

namespace fs = std::filesystem;

void makeNewFilesPrivate() { ::umask(077); }

namespace {

void restrict(const fs::path& p, fs::perms keep) {
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  if (ec || fs::is_symlink(st)) return;  // a link's target is not ours to change
  if ((st.permissions() & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none) return;
  fs::permissions(p, st.permissions() & keep, fs::perm_options::replace, ec);
  if (ec) log::warn("could not restrict access to " + p.string() + ": " + ec.message());
}

}  // namespace

void securePrivateFolder(const std::string& dir) {
  fs::create_directories(dir);
  restrict(dir, fs::perms::owner_all);
  const auto file = fs::perms::owner_read | fs::perms::owner_write;
  // What the service itself keeps there; anything else an operator put beside it is left as it is.
  for (const char* name : {"orvella.db", "orvella.db-wal", "orvella.db-shm", "orvella.db-journal", "secret.key"})
    restrict(fs::path(dir) / name, file);
  auto outbox = fs::path(dir) / "outbox";
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(outbox, ec))) return;
  restrict(outbox, fs::perms::owner_all);
  for (const auto& entry : fs::directory_iterator(outbox, ec))
    if (entry.is_regular_file(ec)) restrict(entry.path(), file);
}

}  // namespace orvella::app
