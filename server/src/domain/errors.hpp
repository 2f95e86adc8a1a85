/*
 * A refusal travels as one exception type: the kind tells handlers what went wrong, what() carries
 * the message. The helpers below only build the error, so a caller has to write `throw` in front
 * of them.
 */
#pragma once
// Rule violations the domain reports; the API layer maps each kind to an HTTP status.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvella::domain {

// Being a std::runtime_error, it is also caught by handlers for std::exception; one that needs the
// kind must catch this type first.
class DomainError : public std::runtime_error {
 public:
  enum class Kind { invalid, unauthorized, forbidden, notFound, conflict, gone, tooManyRequests, unavailable };
  DomainError(Kind kind, std::string message, std::int64_t retryAfterSeconds = 0)
      : std::runtime_error(std::move(message)), kind_(kind), retryAfter_(retryAfterSeconds) {}
  Kind kind() const { return kind_; }
  // For tooManyRequests: when the caller may try again, 0 when unknown.
  std::int64_t retryAfterSeconds() const { return retryAfter_; }

 private:
  Kind kind_;
  std::int64_t retryAfter_;
};

inline DomainError invalid(std::string m) { return {DomainError::Kind::invalid, std::move(m)}; }
inline DomainError unauthorized(std::string m) { return {DomainError::Kind::unauthorized, std::move(m)}; }
inline DomainError forbidden(std::string m) { return {DomainError::Kind::forbidden, std::move(m)}; }
inline DomainError notFound(std::string m) { return {DomainError::Kind::notFound, std::move(m)}; }
inline DomainError conflict(std::string m) { return {DomainError::Kind::conflict, std::move(m)}; }
inline DomainError gone(std::string m) { return {DomainError::Kind::gone, std::move(m)}; }
// The one helper that passes a wait on; errors from the others report 0.
inline DomainError tooManyRequests(std::string m, std::int64_t retryAfterSeconds) {
  return {DomainError::Kind::tooManyRequests, std::move(m), retryAfterSeconds};
}

}  // namespace orvella::domain
