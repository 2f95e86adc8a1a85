#include "domain/password_hasher.hpp"

#include <algorithm>
#include <chrono>

#include "domain/errors.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

class PasswordHasher::Turn {
 public:
  explicit Turn(PasswordHasher& h) : h_(h) {
    std::unique_lock lock(h_.mu_);
    if (h_.running_ >= h_.limits_.concurrent) {
      // Waiters hold request threads too: as many may wait as may run, the rest are refused at once.
      if (h_.waiting_ >= h_.limits_.concurrent) throw busy();
      ++h_.waiting_;
      bool got = h_.freed_.wait_for(lock, std::chrono::milliseconds(h_.limits_.maxWaitMs),
                                    [&] { return h_.running_ < h_.limits_.concurrent; });
      --h_.waiting_;
      if (!got) throw busy();
    }
    ++h_.running_;
  }
  ~Turn() {
    {
      std::lock_guard lock(h_.mu_);
      --h_.running_;
    }
    h_.freed_.notify_one();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  static DomainError busy() {
    return tooManyRequests("The service is busy checking passwords. Please try again in a moment.", 1);
  }
  PasswordHasher& h_;
};

PasswordHasher::PasswordHasher(HashLimits limits) : limits_(limits) {
  limits_.concurrent = std::max(1, limits_.concurrent);
  // Made once with the parameters of real hashes, so that verifying against it costs what a real one does.
  dummyHash_ = crypto::hashPassword(crypto::randomToken(24));
}

std::string PasswordHasher::hash(std::string_view password) {
  Turn turn(*this);
  return crypto::hashPassword(password);
}

bool PasswordHasher::verify(std::string_view password, const std::string& hash) {
  Turn turn(*this);
  ++verifications_;
  return crypto::verifyPassword(password, hash);
}

bool PasswordHasher::verifyAbsent(std::string_view password) {
  verify(password, dummyHash_);
  return false;
}

}  // namespace orvella::domain
