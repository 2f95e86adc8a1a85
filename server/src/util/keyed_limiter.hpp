#pragma once
// Bounds how many holders of one key (a server, a user) are in flight at once, and how many keys at once.
// A key is remembered only while it has holders, so memory follows what is in flight, not how many keys
// there ever were. Holders of different keys never wait for each other.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace orvella::util {

class KeyedLimiter {
 public:
  KeyedLimiter(std::size_t perKey, std::size_t maxKeys)
      : perKey_(perKey ? perKey : 1), maxKeys_(maxKeys ? maxKeys : 1) {}

  // A place in flight, given back when it goes.
  class Slot {
   public:
    Slot(Slot&& other) noexcept : owner_(other.owner_), key_(std::move(other.key_)) { other.owner_ = nullptr; }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    Slot& operator=(Slot&&) = delete;
    ~Slot() {
      if (owner_) owner_->release(key_);
    }

   private:
    friend class KeyedLimiter;
    Slot(KeyedLimiter* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
    KeyedLimiter* owner_;
    std::string key_;
  };

  // Waits up to maxWait (0: not at all) for a place of key; nullopt when none came free.
  std::optional<Slot> tryAcquire(const std::string& key, std::chrono::milliseconds maxWait = {}) {
    std::unique_lock lock(mu_);
    auto fits = [&] {
      auto it = inFlight_.find(key);
      return it == inFlight_.end() ? inFlight_.size() < maxKeys_ : it->second < perKey_;
    };
    if (!freed_.wait_for(lock, maxWait, fits)) return std::nullopt;
    ++inFlight_[key];
    return Slot(this, key);
  }

 private:
  void release(const std::string& key) {
    {
      std::lock_guard lock(mu_);
      auto it = inFlight_.find(key);
      if (it != inFlight_.end() && --it->second == 0) inFlight_.erase(it);
    }
    freed_.notify_all();
  }

  const std::size_t perKey_;
  const std::size_t maxKeys_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::unordered_map<std::string, std::size_t> inFlight_;
};

}  // namespace orvella::util
