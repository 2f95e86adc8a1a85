/*
 * Holds each store as a JSON object behind a mutex and moves it between memory and disk. `load`
 * parses the file and opens the token fields, while `save` seals those fields in a copy and writes
 * that. `set`, `remove` and `clear` change memory alone, so a change reaches the disk only through
 * `save`. `StoreFiles` gives out one shared `StoreFile` per name, so its users see the same data.
 */
#include "store/store_file.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cctype>
#include <cstdlib>

#include "app/identity.hpp"
#include "store/atomic_file.hpp"

namespace orvella::host {

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

// Where each file keeps a session token.
std::vector<std::vector<std::string>> sealedFieldsOf(const std::string& fileName) {
  if (fileName == "auth.json") return {{"token"}};
  if (fileName == "sync.json") return {{"config", "token"}};
  return {};
}

// The string at `path` inside `root`, with the object that holds it.
json::string* fieldAt(json::object& root, const std::vector<std::string>& path, json::object** holder) {
  json::object* obj = &root;
  // Walks the keys before the last. For {"config", "token"} it steps into `config` once and
  // `token` is looked up below; for {"token"} it does not run and the root is the holder.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    auto* next = obj->if_contains(path[i]);
    if (!next || !next->is_object()) return nullptr;
    obj = &next->as_object();
  }
  auto* v = obj->if_contains(path.back());
  if (!v || !v->is_string()) return nullptr;
  *holder = obj;
  return &v->as_string();
}

}  // namespace

// `sealedFields_` is computed from `file_`, since the parameter has been moved from; `file_` must
// therefore stay declared ahead of it.
StoreFile::StoreFile(fs::path file, std::shared_ptr<const TokenSealer> sealer)
    : file_(std::move(file)), sealer_(std::move(sealer)), sealedFields_(sealedFieldsOf(file_.filename().string())) {
  data_ = load();
}

json::object StoreFile::load() const {
  auto text = readFile(file_);
  if (!text) return {};
  std::error_code ec;
  json::value v = json::parse(*text, ec);
  if (ec || !v.is_object()) return {};
  json::object obj = std::move(v.as_object());
  for (const auto& path : sealedFields_) {
    json::object* holder = nullptr;
    json::string* s = fieldAt(obj, path, &holder);
    if (!s) continue;
    // With no sealer the text stays as it is on disk, sealed or not.
    std::optional<std::string> plain = sealer_ ? sealer_->open(std::string(*s)) : std::optional<std::string>(*s);
    // A token sealed with a key we no longer have is no token at all.
    if (plain) *s = *plain;
    else holder->erase(path.back());
  }
  return obj;
}

std::optional<json::value> StoreFile::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller holds nothing inside `data_` once the lock is gone.
  if (auto* v = data_.if_contains(key)) return *v;
  return std::nullopt;
}

void StoreFile::set(const std::string& key, json::value value) {
  std::lock_guard lock(mutex_);
  data_[key] = std::move(value);
}

bool StoreFile::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return data_.contains(key);
}

bool StoreFile::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  return data_.erase(key) > 0;
}

void StoreFile::clear() {
  std::lock_guard lock(mutex_);
  data_.clear();
}

void StoreFile::reset() { clear(); }

std::vector<std::string> StoreFile::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& kv : data_) out.emplace_back(kv.key());
  return out;
}

std::vector<json::value> StoreFile::values() const {
  std::lock_guard lock(mutex_);
  std::vector<json::value> out;
  for (const auto& kv : data_) out.push_back(kv.value());
  return out;
}

std::vector<std::pair<std::string, json::value>> StoreFile::entries() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, json::value>> out;
  for (const auto& kv : data_) out.emplace_back(std::string(kv.key()), kv.value());
  return out;
}

std::size_t StoreFile::length() const {
  std::lock_guard lock(mutex_);
  return data_.size();
}

void StoreFile::reload() {
  // The file is read before the lock is taken, so other threads are not held up by the disk.
  // Unsaved changes are lost, and an unreadable file leaves the store empty.
  json::object fresh = load();
  std::lock_guard lock(mutex_);
  data_ = std::move(fresh);
}

bool StoreFile::save() const {
  json::object copy;
  {
    // The lock covers just the copy. Sealing happens on that copy, so `data_` keeps its plain
    // tokens, and the disk write does not block other threads.
    std::lock_guard lock(mutex_);
    copy = data_;
  }
  for (const auto& path : sealedFields_) {
    json::object* holder = nullptr;
    json::string* s = fieldAt(copy, path, &holder);
    if (s && sealer_) *s = sealer_->seal(std::string(*s));
  }
  return writeFileAtomically(file_, json::serialize(copy));
}

StoreFiles::StoreFiles(fs::path dir, std::shared_ptr<const TokenSealer> sealer)
    : dir_(std::move(dir)), sealer_(std::move(sealer)) {}

bool StoreFiles::validName(const std::string& name) {
  // Six characters is one plus ".json", so "a.json" has the shortest length accepted.
  if (name.size() < 6 || name.size() > 64 || !name.ends_with(".json") || name.front() == '.') return false;
  // No slash passes, so the name stays a single path component.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
  return true;
}

std::shared_ptr<StoreFile> StoreFiles::open(const std::string& name) {
  if (!validName(name)) return nullptr;
  // Held over both search and creation, so two threads asking for the same name cannot end up with
  // separate copies of the store.
  std::lock_guard lock(mutex_);
  for (auto& [n, s] : open_)
    if (n == name) return s;
  auto s = std::make_shared<StoreFile>(dir_ / name, sealer_);
  open_.emplace_back(name, s);
  return s;
}

fs::path defaultStoreDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  fs::path base;
  // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : "/tmp") / ".local" / "share";
  }
  return base / kAppId;
}

}  // namespace orvella::host
