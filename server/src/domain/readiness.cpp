/*
 * Runs a trivial query; a std::exception from it is logged with its cause, while the caller gets a
 * general "unavailable" error.
 */
#include "domain/readiness.hpp"

#include "domain/errors.hpp"
#include "util/log.hpp"

namespace orvella::domain {

void Readiness::check() {
  try {
    db_.read([](store::Connection& c) { c.queryOne("SELECT 1"); });
  } catch (const std::exception& e) {
    log::warn(std::string("not ready: the database does not answer: ") + e.what());
    throw DomainError(DomainError::Kind::unavailable, "The database is not available");
  }
}

}  // namespace orvella::domain
