/*
 * Exposes the key-value store files to the pages as store commands. A table of small operations is
 * turned into handlers that share the same first step: storeFor reads `file` from the arguments
 * and opens that store, then the operation runs on it. Setting, deleting, clearing and resetting
 * save straight afterwards, but a failed write is reported only by the explicit store_save.
 */
#include "bridge/store_operations.hpp"

#include <boost/json/array.hpp>

namespace orvella::host {

namespace json = boost::json;

namespace {

// Runs before the operation, so a refused file name is reported ahead of a missing key.
std::shared_ptr<StoreFile> storeFor(StoreFiles& stores, const std::string& command, const json::object& args) {
  std::string file = requireText(command, args, "file");
  auto store = stores.open(file);
  if (!store) throw BridgeError("store file `" + file + "` is not allowed: a plain name ending in .json is expected");
  return store;
}

using StoreOp = std::function<json::value(StoreFile&, const std::string& command, const json::object& args)>;

}  // namespace

void addStoreCommands(CommandTable& table, StoreFiles& stores) {
  // store_load needs no work of its own: the handler has already opened the file by the time it
  // runs.
  const std::pair<const char*, StoreOp> ops[] = {
      {"store_load", [](StoreFile&, auto&, auto&) -> json::value { return nullptr; }},
      {"store_get",
       [](StoreFile& s, const std::string& c, const json::object& a) -> json::value {
         auto v = s.get(requireText(c, a, "key"));
         // A missing key answers null, just as a stored null does.
         return v ? *v : json::value(nullptr);
       }},
      {"store_set",
       [](StoreFile& s, const std::string& c, const json::object& a) -> json::value {
         std::string key = requireText(c, a, "key");
         const auto* value = a.if_contains("value");
         // Only an absent value is refused; an explicit null is passed on to be stored.
         if (!value) throw BridgeError("invalid args `value` for command `store_set`: missing");
         s.set(key, *value);
         s.save();  // a failed write is not the page's concern: the value still applies in memory
         return nullptr;
       }},
      {"store_has",
       [](StoreFile& s, const std::string& c, const json::object& a) -> json::value {
         return s.has(requireText(c, a, "key"));
       }},
      {"store_delete",
       [](StoreFile& s, const std::string& c, const json::object& a) -> json::value {
         bool had = s.remove(requireText(c, a, "key"));
         // Nothing changed when the key was absent, so the file is not rewritten.
         if (had) s.save();
         return had;
       }},
      {"store_clear",
       [](StoreFile& s, auto&, auto&) -> json::value {
         s.clear();
         s.save();
         return nullptr;
       }},
      {"store_reset",
       [](StoreFile& s, auto&, auto&) -> json::value {
         s.reset();
         s.save();
         return nullptr;
       }},
      {"store_keys",
       [](StoreFile& s, auto&, auto&) -> json::value {
         json::array out;
         for (auto& k : s.keys()) out.emplace_back(k);
         return out;
       }},
      {"store_values",
       [](StoreFile& s, auto&, auto&) -> json::value {
         json::array out;
         for (auto& v : s.values()) out.push_back(v);
         return out;
       }},
      {"store_entries",
       [](StoreFile& s, auto&, auto&) -> json::value {
         json::array out;
         for (auto& [k, v] : s.entries()) out.push_back(json::array{json::value(k), v});
         return out;
       }},
      {"store_length", [](StoreFile& s, auto&, auto&) -> json::value { return s.length(); }},
      {"store_reload",
       [](StoreFile& s, auto&, auto&) -> json::value {
         s.reload();
         return nullptr;
       }},
      {"store_save",
       [](StoreFile& s, auto&, auto&) -> json::value {
         if (!s.save()) throw BridgeError("store file `" + s.file().filename().string() + "` could not be written");
         return nullptr;
       }},
  };
  for (const auto& [name, op] : ops) {
    std::string command = name;
    // command and op are copied because the ops array is gone once this function returns; stores
    // is held by reference and must outlive the table. The store is opened on each call, and the
    // shared pointer keeps it alive until op returns.
    table.add(command, [&stores, command, op](const CallContext&, const json::object& args) {
      auto store = storeFor(stores, command, args);
      return op(*store, command, args);
    });
  }
}

}  // namespace orvella::host
