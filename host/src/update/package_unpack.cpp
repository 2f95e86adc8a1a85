/*
 * Unpacks a tar archive into a folder with libarchive, checking each entry's name, type and size
 * before writing it. One reader and one disk writer run side by side: each header is read,
 * checked, rewritten to a path under the target and passed on, followed by its data. The result is
 * an empty string or the first reason to stop; entries written before a failure stay on disk, and
 * installRelease removes them with its staging folder.
 */
#include "update/package_unpack.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace orvella::host {

namespace fs = std::filesystem;

namespace {

// These deleters free the reader and the writer on each of the many early returns.
struct ReaderClose {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterClose {
  void operator()(archive* a) const { archive_write_free(a); }
};

// A relative path of plain parts: no root, no "..", not empty.
bool staysInside(const fs::path& p) {
  if (p.empty() || p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  // Compares whole path parts, so a name such as "a..b" is still allowed.
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

// A link at `entry` pointing at `linkTarget` must resolve inside the unpacked folder.
bool linkStaysInside(const fs::path& entry, const fs::path& linkTarget) {
  if (linkTarget.empty() || linkTarget.is_absolute()) return false;
  // Worked out from the text alone, relative to the link's own folder. From bin/tool, ../lib/x
  // becomes lib/x and passes, while ../../x becomes ../x and is refused.
  fs::path resolved = (entry.parent_path() / linkTarget).lexically_normal();
  // The link points at the unpacked folder itself, as ".." does from bin/tool.
  if (resolved.empty() || resolved == ".") return true;
  return staysInside(resolved);
}

std::string errorOf(archive* a) {
  const char* e = archive_error_string(a);
  return e ? e : "unknown error";
}

}  // namespace

std::string unpackPackage(const fs::path& archivePath, const fs::path& target, const UnpackLimits& limits) {
  std::unique_ptr<archive, ReaderClose> in(archive_read_new());
  archive_read_support_format_tar(in.get());
  archive_read_support_filter_gzip(in.get());
  archive_read_support_filter_xz(in.get());
  archive_read_support_filter_zstd(in.get());
  if (archive_read_open_filename(in.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
    return "the package is not a readable archive: " + errorOf(in.get());

  std::unique_ptr<archive, WriterClose> out(archive_write_disk_new());
  // Entries are checked below and then written under the absolute `target`, so libarchive's own refusal of
  // absolute paths cannot be used; it still refuses ".." and writing through links.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);

  std::uint64_t entries = 0, bytes = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(in.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // Warnings from libarchive also count as damage, since only ARCHIVE_OK passes.
    if (rc != ARCHIVE_OK) return "the package is damaged: " + errorOf(in.get());
    // Counted before the root entry is skipped, so "./" uses up one of the allowed entries.
    if (++entries > limits.maxEntries) return "the package has too many files";

    const char* rawName = archive_entry_pathname(entry);
    // Normalising first means the checks see the path that will be written: ./bin/orvella becomes
    // bin/orvella, and a leading ".." survives to be refused.
    fs::path name = fs::path(rawName ? rawName : "").lexically_normal();
    if (name == "." || name == "./") continue;  // the archive's own root
    if (!staysInside(name)) return std::string("the package has an entry outside its folder: ") + (rawName ? rawName : "");
    if (archive_entry_hardlink(entry)) return "the package has a hard link: " + name.string();
    auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
      const char* to = archive_entry_symlink(entry);
      if (!to || !linkStaysInside(name, to))
        return "the package has a link pointing outside its folder: " + name.string();
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return "the package has an entry that is neither file, folder nor link: " + name.string();
    }
    if (type == AE_IFREG) {
      auto size = archive_entry_size(entry);
      // The declared sizes are added up before anything of the entry is written: with a limit of
      // 100, files of 60 and 50 stop at the second. The sign is tested first because the cast
      // would turn a negative size into a huge one.
      if (size < 0 || (bytes += static_cast<std::uint64_t>(size)) > limits.maxBytes) return "the package unpacks too large";
    }

    archive_entry_set_pathname(entry, (target / name).c_str());
    // For example, 04775 becomes 0755 and 0664 becomes 0644, while the execute bit that
    // installRelease looks for is kept.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);  // never setuid, never writable by others
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) return "unpacking failed: " + errorOf(out.get());
    // Folders, links and empty files have no data to copy.
    if (type == AE_IFREG && archive_entry_size(entry) > 0) {
      const void* block;
      size_t size;
      la_int64_t offset;
      for (;;) {
        // The block belongs to the reader and is valid only until the next read, so it is written
        // at once. The offset lets sparse files keep their gaps.
        int r = archive_read_data_block(in.get(), &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return "the package is damaged: " + errorOf(in.get());
        if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
          return "unpacking failed: " + errorOf(out.get());
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) return "unpacking failed: " + errorOf(out.get());
  }
  // Folder permissions and times are applied only on closing, so an error can still appear after
  // the last entry.
  if (archive_write_close(out.get()) != ARCHIVE_OK) return "unpacking failed: " + errorOf(out.get());
  if (entries == 0) return "the package is empty";
  return {};
}

}  // namespace orvella::host
