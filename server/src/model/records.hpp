#pragma once
// Plain records of the accounts side, as the domain and the stores pass them around.
#include <cstdint>
#include <optional>
#include <string>

#include "model/currency.hpp"
#include "model/roles.hpp"

namespace orvella::domain {

struct User {
  std::string id;
  std::string email;
  std::string name;
  bool isAdmin = false;
  // The address was proven by following a link mailed to it; only then does it answer invitations.
  bool emailVerified = false;
  bool consentAnalytics = false;
  bool consentAds = false;
};

struct Account {
  User user;
  std::string passwordHash;
};

struct Workspace {
  std::string id;
  std::string name;
  std::string slug;
  std::optional<std::string> description;
  std::string currency = kDefaultCurrency;
  bool personal = false;  // the caller's own personal workspace
  Role role = Role::owner;
  std::int64_t memberCount = 0;
};

}  // namespace orvella::domain
