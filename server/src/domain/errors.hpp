#pragma once
// Rule violations the domain reports; the API layer maps each kind to an HTTP status.
#include <stdexcept>
#include <string>

namespace orvella::domain {

class DomainError : public std::runtime_error {
 public:
  enum class Kind { invalid, unauthorized, forbidden, notFound, conflict, gone, tooManyRequests, unavailable };
  DomainError(Kind kind, std::string message) : std::runtime_error(std::move(message)), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

inline DomainError invalid(std::string m) { return {DomainError::Kind::invalid, std::move(m)}; }
inline DomainError unauthorized(std::string m) { return {DomainError::Kind::unauthorized, std::move(m)}; }
inline DomainError forbidden(std::string m) { return {DomainError::Kind::forbidden, std::move(m)}; }
inline DomainError notFound(std::string m) { return {DomainError::Kind::notFound, std::move(m)}; }
inline DomainError conflict(std::string m) { return {DomainError::Kind::conflict, std::move(m)}; }
inline DomainError gone(std::string m) { return {DomainError::Kind::gone, std::move(m)}; }

}  // namespace orvella::domain
