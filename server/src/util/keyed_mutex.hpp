#pragma once
// One lock per key (a link id, say), made when first wanted and dropped when the last holder leaves, so its
// memory follows what is in flight, not how many keys there ever were. Holders of different keys never wait
// for each other.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace orvella::util {

class KeyedMutex {
 public:
  class Guard {
   public:
    // Waits at most maxWait: check held().
    Guard(KeyedMutex& owner, std::string key, std::chrono::milliseconds maxWait)
        : owner_(owner), key_(std::move(key)), held_(owner_.lockFor(key_, maxWait)) {}
    ~Guard() {
      if (held_) owner_.unlock(key_);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    bool held() const { return held_; }

   private:
    KeyedMutex& owner_;
    std::string key_;
    bool held_;
  };

 private:
  struct Slot {
    bool held = false;
    std::size_t waiting = 0;
  };

  bool lockFor(const std::string& key, std::chrono::milliseconds maxWait) {
    std::unique_lock lock(mutex_);
    auto& slot = slots_[key];
    ++slot.waiting;
    bool got = released_.wait_for(lock, maxWait, [&] { return !slot.held; });
    --slot.waiting;
    // Not got: the slot is still held, and its holder drops it when it leaves.
    if (got) slot.held = true;
    return got;
  }

  void unlock(const std::string& key) {
    {
      std::lock_guard lock(mutex_);
      auto it = slots_.find(key);
      it->second.held = false;
      if (it->second.waiting == 0) slots_.erase(it);
    }
    released_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, Slot> slots_;
};

}  // namespace orvella::util
