#pragma once
// Whether this instance can serve requests now: its database answers.
#include "store/database.hpp"

namespace orvella::domain {

class Readiness {
 public:
  explicit Readiness(store::Database& db) : db_(db) {}
  // Throws DomainError (unavailable) naming what is not ready.
  void check();

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
