#pragma once
// Entry pages as they were last written, each kept with the workspace's entries revision it was read
// under. The list is the page most often asked for (every client reloads it after every change and on every
// event), and a workspace's entries change far less often than they are read. A page comes back only for
// the same checked filter and the same revision, so it is exactly what the database would answer now, on
// whichever instance the change was made.
//
// Bounded in pages and bytes, least recently used first out; safe from any thread.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "model/time_entry.hpp"

namespace orvella::api {

class EntryPageCache {
 public:
  // maxBytes 0 keeps nothing. A page larger than an eighth of maxBytes is never kept.
  EntryPageCache(std::size_t maxPages, std::size_t maxBytes);

  // The key of a checked filter: every field that shapes the page.
  static std::string keyOf(const domain::EntryFilter& checked);

  std::shared_ptr<const std::string> find(const std::string& key, std::int64_t revision);
  void keep(const std::string& key, std::int64_t revision, std::shared_ptr<const std::string> body);

  std::size_t pages() const;
  std::size_t bytes() const;

 private:
  struct Kept {
    std::string key;
    std::int64_t revision;
    std::shared_ptr<const std::string> body;
  };
  void dropOldest();

  const std::size_t maxPages_;
  const std::size_t maxBytes_;
  mutable std::mutex mutex_;
  std::list<Kept> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Kept>::iterator> index_;
  std::size_t bytes_ = 0;
};

}  // namespace orvella::api
