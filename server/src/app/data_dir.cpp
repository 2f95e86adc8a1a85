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
  std::error_code ec;
  // One level down covers what the service keeps there (the database and its journals, the outbox).
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    restrict(entry.path(), entry.is_directory(ec) ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    if (entry.is_directory(ec) && !entry.is_symlink(ec))
      for (const auto& inner : fs::directory_iterator(entry.path(), ec))
        if (!inner.is_directory(ec)) restrict(inner.path(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

}  // namespace orvella::app
