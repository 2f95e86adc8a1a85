#pragma once
// Users, sessions, password-reset tokens, pending e-mail changes and address confirmations. Tokens arrive here already hashed.
#include <optional>
#include <string>

#include "model/records.hpp"
#include "store/database.hpp"

namespace orvella::store::accounts {

std::optional<domain::Account> userById(Connection& c, const std::string& id);
std::optional<domain::Account> userByEmailKey(Connection& c, const std::string& emailKey);
void insertUser(Connection& c, const domain::Account& a, const std::string& emailKey, std::int64_t now);
// An address under another key loses its verified flag.
void updateProfile(Connection& c, const std::string& id, const std::string& name, const std::string& email,
                   const std::string& emailKey);
void updatePassword(Connection& c, const std::string& id, const std::string& passwordHash);
void updateConsent(Connection& c, const std::string& id, bool analytics, bool ads, std::int64_t now);
// Returns false when no user has that address.
bool setAdmin(Connection& c, const std::string& emailKey, bool admin);

struct SessionUser {
  domain::User user;
  std::int64_t lastSeenAt;
  std::int64_t expiresAt;
};
void insertSession(Connection& c, const std::string& tokenHash, const std::string& userId, std::int64_t now,
                   std::int64_t expiresAt);
std::optional<SessionUser> sessionUser(Connection& c, const std::string& tokenHash, std::int64_t now);
void touchSession(Connection& c, const std::string& tokenHash, std::int64_t now, std::int64_t expiresAt);
void deleteSession(Connection& c, const std::string& tokenHash);
void deleteSessionsOfUser(Connection& c, const std::string& userId, const std::string& exceptTokenHash);

void insertReset(Connection& c, const std::string& tokenHash, const std::string& userId, std::int64_t now,
                 std::int64_t expiresAt);
// Marks the token used and returns its user, when it exists, is unused and unexpired.
std::optional<std::string> consumeReset(Connection& c, const std::string& tokenHash, std::int64_t now);
void deleteResetsOfUser(Connection& c, const std::string& userId);

struct EmailChange {
  std::string userId;
  std::string newEmail;
  std::string newEmailKey;
};
void insertEmailChange(Connection& c, const std::string& tokenHash, const EmailChange& change, std::int64_t now,
                       std::int64_t expiresAt);
// Removes the token and returns its change, when it exists and is unexpired.
std::optional<EmailChange> consumeEmailChange(Connection& c, const std::string& tokenHash, std::int64_t now);
void deleteEmailChangesOfUser(Connection& c, const std::string& userId);
void updateEmail(Connection& c, const std::string& id, const std::string& email, const std::string& emailKey,
                 bool verified);

// Links that prove an account's address; each names the address (its key) it was mailed to.
struct EmailConfirmation {
  std::string userId;
  std::string emailKey;
};
// Also removes the user's expired links.
void insertEmailConfirmation(Connection& c, const std::string& tokenHash, const std::string& userId,
                             const std::string& emailKey, std::int64_t now, std::int64_t expiresAt);
// Removes the token and returns what it confirms, when it exists and is unexpired.
std::optional<EmailConfirmation> consumeEmailConfirmation(Connection& c, const std::string& tokenHash,
                                                          std::int64_t now);
void deleteEmailConfirmationsOfUser(Connection& c, const std::string& userId);
void setEmailVerified(Connection& c, const std::string& id);

}  // namespace orvella::store::accounts
