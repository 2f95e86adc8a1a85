#pragma once
// One lock per key (a link id, say), made when first wanted and dropped when the last holder leaves, so its
// memory follows what is in flight, not how many keys there ever were. Holders of different keys never wait
// for each other.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace orvella::util {

class KeyedMutex {
 public:
  class Guard {
   public:
    Guard(KeyedMutex& owner, std::string key) : owner_(owner), key_(std::move(key)) { owner_.lock(key_); }
    ~Guard() { owner_.unlock(key_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    KeyedMutex& owner_;
    std::string key_;
  };

 private:
  struct Slot {
    bool held = false;
    std::size_t waiting = 0;
  };

  void lock(const std::string& key) {
    std::unique_lock lock(mutex_);
    auto& slot = slots_[key];
    ++slot.waiting;
    released_.wait(lock, [&] { return !slot.held; });
    --slot.waiting;
    slot.held = true;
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
