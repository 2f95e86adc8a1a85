#pragma once
// Events counted by throttles that several service instances share (failed sign-ins, registrations, reset
// requests, mails), one row per event.
#include <cstdint>
#include <optional>
#include <string>

#include "store/database.hpp"

namespace orvella::store::throttle {

// Makes writers of one (scope, key) take turns until the transaction ends, so that a count and the event
// it allows are one step across instances. SQLite has one writer anyway.
void lockKey(Connection& c, const std::string& scope, const std::string& key);

// Events of the key after `since`.
std::int64_t countSince(Connection& c, const std::string& scope, const std::string& key, std::int64_t since);
// The time of the event `skip` places after the oldest one after `since`, if there is one.
std::optional<std::int64_t> nthSince(Connection& c, const std::string& scope, const std::string& key,
                                     std::int64_t since, std::int64_t skip);

void record(Connection& c, const std::string& scope, const std::string& key, std::int64_t at);
void clear(Connection& c, const std::string& scope, const std::string& key);

// Forgets events at or before `before`, and beyond the newest `keep` events of every scope together.
void prune(Connection& c, std::int64_t before, std::int64_t keep);

}  // namespace orvella::store::throttle
