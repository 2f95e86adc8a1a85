#pragma once
// A mutex that hands itself over in the order it was asked for. std::mutex lets the thread that just let go
// take it straight back, so a writer that works in many short transactions in a row (an import) would keep
// everyone else out as surely as one long transaction; here each waiter is served before it returns.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orvella::util {

class FifoMutex {
 public:
  void lock() {
    std::unique_lock l(mu_);
    auto ticket = next_++;
    cv_.wait(l, [&] { return serving_ == ticket; });
  }
  bool try_lock() {
    std::lock_guard l(mu_);
    if (serving_ != next_) return false;
    ++next_;
    return true;
  }
  void unlock() {
    {
      std::lock_guard l(mu_);
      ++serving_;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::uint64_t next_ = 0;     // the ticket the next caller gets
  std::uint64_t serving_ = 0;  // the ticket that may hold the lock now
};

}  // namespace orvella::util
