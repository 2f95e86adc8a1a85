/*
 * Decides whether a text is a zone name the system knows. The first lookup loads the names into a
 * set, from tzdata.zi or, if that yields none, from a walk over the compiled files, and later
 * lookups only read that set. A changed database or TZDIR therefore shows only after a restart.
 */
#include "util/zone_names.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace orvella {

namespace {

std::string zoneDir() {
  const char* dir = std::getenv("TZDIR");
  return dir && *dir ? dir : "/usr/share/zoneinfo";
}

// tzdata.zi lists every zone ("Z <name> ...") and alias ("L <target> <name>").
bool readZi(const std::string& dir, std::set<std::string, std::less<>>& out) {
  std::ifstream in(dir + "/tzdata.zi");
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > 2 && line[0] == 'Z' && line[1] == ' ') {
      auto end = line.find(' ', 2);
      out.insert(line.substr(2, end == std::string::npos ? std::string::npos : end - 2));
    } else if (line.size() > 2 && line[0] == 'L' && line[1] == ' ') {
      // Only the alias is added: "L Europe/Paris Europe/Monaco" yields "Europe/Monaco".
      auto second = line.find(' ', 2);
      if (second != std::string::npos) out.insert(line.substr(second + 1));
    }
  }
  return !out.empty();
}

// Without tzdata.zi, the compiled files themselves: every regular file that starts like one.
void scanTree(const std::string& dir, std::set<std::string, std::less<>>& out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end; !ec && it != end; it.increment(ec)) {
    auto rel = it->path().lexically_relative(dir).generic_string();
    // These subtrees hold copies of the database, whose files would otherwise be listed under
    // names such as "posix/Europe/Paris".
    if (it->is_directory(ec) && (rel == "posix" || rel == "right")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec) || rel.find('.') != std::string::npos) continue;
    std::ifstream f(it->path(), std::ios::binary);
    char magic[4] = {};
    if (f.read(magic, 4) && std::string_view(magic, 4) == "TZif") out.insert(rel);
  }
}

const std::set<std::string, std::less<>>& knownZones() {
  static const auto names = [] {
    std::set<std::string, std::less<>> out;
    auto dir = zoneDir();
    if (!readZi(dir, out)) scanTree(dir, out);
    // Keeps UTC known even when neither source could be read.
    out.insert("UTC");
    return out;
  }();
  return names;
}

}  // namespace

bool isKnownZoneName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  // The set's std::less<> comparator lets a string_view be looked up without building a
  // std::string.
  return knownZones().count(name) > 0;
}

}  // namespace orvella
