#pragma once
// Every Argon2id computation of the process goes through here. One takes 64 MiB and tens of milliseconds of a
// core, so a flood of sign-ups or sign-ins would starve everyone else's requests: only a few run at once, a
// few more callers may wait a moment for a turn, and anyone beyond that is told to come back shortly.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace orvella::domain {

struct HashLimits {
  int concurrent = 2;             // hashes computed at once
  std::int64_t maxWaitMs = 2000;  // how long a caller may wait for a turn
};

class PasswordHasher {
 public:
  explicit PasswordHasher(HashLimits limits);

  // Both throw tooManyRequests when no turn comes in time.
  std::string hash(std::string_view password);
  bool verify(std::string_view password, const std::string& hash);
  // The work of verify for an account that does not exist, so that its absence takes as long to learn as a
  // wrong password. Always false.
  bool verifyAbsent(std::string_view password);

  // Argon2id verifications run so far; lets a test see that the absent-account path pays the same cost.
  std::uint64_t verifications() const { return verifications_; }

 private:
  class Turn;
  HashLimits limits_;
  std::mutex mu_;
  std::condition_variable freed_;
  int running_ = 0;
  int waiting_ = 0;
  std::string dummyHash_;
  std::atomic<std::uint64_t> verifications_{0};
};

}  // namespace orvella::domain
