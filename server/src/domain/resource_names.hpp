#pragma once
// Names of projects, clients and tags: what a person types, and the key that makes them unique.
#include <optional>
#include <string>
#include <string_view>

namespace orvella::domain {

// Trimmed; 400 when empty or longer than 100 characters. `what` starts the message ("Project").
std::string checkedResourceName(std::string_view raw, std::string_view what);

// The form under which names are unique in a workspace and sorted: trimmed and lower-cased, including the
// accented Latin, Greek and Cyrillic capitals, so "Řízení" and "řízení" are one name.
std::string nameKey(std::string_view name);

// Trimmed; blank means none; 400 beyond 1000 characters.
std::optional<std::string> checkedDescription(const std::optional<std::string>& raw);

}  // namespace orvella::domain

#include "domain/errors.hpp"
#include "store/database.hpp"

namespace orvella::domain {

// Runs a write whose name check may still lose a race against another instance: the unique index then
// speaks, and the caller gets the same 409 as from the check.
template <class F>
auto uniqueNameGuard(const char* conflictMessage, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const store::DbError& e) {
    if (e.kind() == store::DbError::Kind::uniqueViolation) throw conflict(conflictMessage);
    throw;
  }
}

}  // namespace orvella::domain
