#pragma once
// Bounds the calls in flight to each tracker server (whichever instances and users name it), so that one
// slow or hung server cannot take every outbound thread and a burst cannot flood it. Memory stays bounded
// too: a server is remembered only while it has calls in flight, and only so many servers at once.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvella::trackers::redmine {

class CallLimiter {
 public:
  CallLimiter(std::size_t perKey, std::size_t maxKeys, std::chrono::milliseconds maxWait);

  class Slot {
   public:
    Slot(Slot&& other) noexcept : owner_(other.owner_), instance_(std::move(other.instance_)) {
      other.owner_ = nullptr;
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    Slot& operator=(Slot&&) = delete;
    ~Slot();

   private:
    friend class CallLimiter;
    Slot(CallLimiter* owner, std::string instance) : owner_(owner), instance_(std::move(instance)) {}
    CallLimiter* owner_;
    std::string instance_;
  };

  // Waits up to maxWait (0: not at all) for a free slot of key; throws TrackerError (busy) when none came free.
  Slot acquire(const std::string& key);

 private:
  void release(const std::string& instanceId);

  const std::size_t perKey_;
  const std::size_t maxKeys_;
  const std::chrono::milliseconds maxWait_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::unordered_map<std::string, std::size_t> inFlight_;
};

}  // namespace orvella::trackers::redmine
