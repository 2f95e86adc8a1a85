#pragma once
// One store file: a JSON object of key -> JSON value, kept in memory and written whole. Token fields are
// sealed on disk and plain in memory (see token_seal.hpp). Safe to use from several threads.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/token_seal.hpp"

namespace orvella::host {

class StoreFile {
 public:
  // Reads the file at once; a file that is missing, unreadable or not a JSON object reads as empty.
  StoreFile(std::filesystem::path file, std::shared_ptr<const TokenSealer> sealer);

  std::optional<boost::json::value> get(const std::string& key) const;
  void set(const std::string& key, boost::json::value value);
  bool has(const std::string& key) const;
  bool remove(const std::string& key);  // true when the key was there
  void clear();
  void reset();  // back to the defaults; store files have none, so the same as clear
  std::vector<std::string> keys() const;
  std::vector<boost::json::value> values() const;
  std::vector<std::pair<std::string, boost::json::value>> entries() const;
  std::size_t length() const;
  void reload();  // replaces the memory copy with the file's content
  bool save() const;  // writes the file whole and atomically; false on failure

  const std::filesystem::path& file() const { return file_; }

 private:
  boost::json::object load() const;

  std::filesystem::path file_;
  std::shared_ptr<const TokenSealer> sealer_;
  std::vector<std::vector<std::string>> sealedFields_;  // key paths holding tokens in this file
  mutable std::mutex mutex_;
  boost::json::object data_;
};

// The store files of one user, opened once each. Names are plain file names ("auth.json"); anything that
// could leave the store folder is refused.
class StoreFiles {
 public:
  StoreFiles(std::filesystem::path dir, std::shared_ptr<const TokenSealer> sealer);
  // nullptr for a name that is not a plain "<name>.json".
  std::shared_ptr<StoreFile> open(const std::string& name);
  static bool validName(const std::string& name);
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<const TokenSealer> sealer_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::shared_ptr<StoreFile>>> open_;
};

// $XDG_DATA_HOME/com.ardentwerk.orvella, or ~/.local/share/com.ardentwerk.orvella.
std::filesystem::path defaultStoreDir();

}  // namespace orvella::host
