#pragma once
// Bounds the calls in flight to each tracker instance, so that one slow or busy tracker cannot take every
// worker thread and one user's burst cannot flood their tracker. Memory stays bounded too: an instance is
// remembered only while it has calls in flight, and only so many instances at once.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvella::trackers::redmine {

class CallLimiter {
 public:
  CallLimiter(std::size_t perInstance, std::size_t maxInstances, std::chrono::milliseconds maxWait);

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

  // Waits up to maxWait for a free slot; throws TrackerError (busy) when none came free.
  Slot acquire(const std::string& instanceId);

 private:
  void release(const std::string& instanceId);

  const std::size_t perInstance_;
  const std::size_t maxInstances_;
  const std::chrono::milliseconds maxWait_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::unordered_map<std::string, std::size_t> inFlight_;
};

}  // namespace orvella::trackers::redmine
