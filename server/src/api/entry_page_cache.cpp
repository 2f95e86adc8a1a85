#include "api/entry_page_cache.hpp"

namespace orvella::api {

namespace {

// Length first, so that no text with a separator in it can pass for another filter.
void put(std::string& key, const std::string& text) {
  key += std::to_string(text.size());
  key += ':';
  key += text;
}

void put(std::string& key, const std::optional<std::string>& text) {
  if (!text) {
    key += '-';
    return;
  }
  put(key, *text);
}

void put(std::string& key, const std::optional<std::int64_t>& n) { put(key, n ? std::optional(std::to_string(*n)) : std::nullopt); }

// The key is held twice: in the list and in the index.
std::size_t footprint(const std::string& key, const std::string& body) { return 2 * key.size() + body.size(); }

}  // namespace

EntryPageCache::EntryPageCache(std::size_t maxPages, std::size_t maxBytes) : maxPages_(maxPages), maxBytes_(maxBytes) {}

std::string EntryPageCache::keyOf(const domain::EntryFilter& f) {
  std::string key;
  put(key, f.workspaceId);
  put(key, f.userId);
  put(key, f.fromMs);
  put(key, f.toMs);
  put(key, f.projectId);
  put(key, f.tagId);
  put(key, std::optional(f.limit));
  put(key, std::optional(f.offset));
  return key;
}

std::shared_ptr<const std::string> EntryPageCache::find(const std::string& key, std::int64_t revision) {
  std::lock_guard lock(mutex_);
  auto it = index_.find(key);
  if (it == index_.end() || it->second->revision != revision) return nullptr;
  order_.splice(order_.begin(), order_, it->second);
  return it->second->body;
}

void EntryPageCache::keep(const std::string& key, std::int64_t revision, std::shared_ptr<const std::string> body) {
  std::size_t size = footprint(key, *body);
  if (maxPages_ == 0 || size > maxBytes_ / 8) return;
  std::lock_guard lock(mutex_);
  if (auto it = index_.find(key); it != index_.end()) {
    // A page read under an older revision than the one kept (a slower reader) must not replace it.
    if (it->second->revision > revision) return;
    bytes_ -= footprint(it->second->key, *it->second->body);
    order_.erase(it->second);
    index_.erase(it);
  }
  order_.push_front(Kept{key, revision, std::move(body)});
  index_.emplace(key, order_.begin());
  bytes_ += size;
  while (order_.size() > maxPages_ || bytes_ > maxBytes_) dropOldest();
}

void EntryPageCache::dropOldest() {
  auto& last = order_.back();
  bytes_ -= footprint(last.key, *last.body);
  index_.erase(last.key);
  order_.pop_back();
}

std::size_t EntryPageCache::pages() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

std::size_t EntryPageCache::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace orvella::api
