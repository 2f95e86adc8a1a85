#pragma once
// Accounts and sessions: registration, sign-in, profile, passwords, resets and consent.
#include <cstdint>
#include <optional>
#include <string>

#include "domain/login_limiter.hpp"
#include "domain/mailer.hpp"
#include "domain/password_hasher.hpp"
#include "domain/rate_limiter.hpp"
#include "model/records.hpp"
#include "store/database.hpp"

namespace orvella::domain {

// How many account requests one client, and how many mails one address, may cause within a window.
struct AccountLimits {
  int registrationsPerAddress = 20;
  int resetRequestsPerAddress = 20;  // and as many requests for a new address confirmation, counted apart
  int mailsPerEmail = 5;  // reset and confirmation mails, and registration attempts, per target address
  std::int64_t windowMs = 3600LL * 1000;
  std::size_t maxTrackedKeys = 100000;
};

struct AuthOptions {
  std::int64_t sessionTtlMs = 30LL * 24 * 3600 * 1000;
  std::int64_t resetTtlMs = 3600LL * 1000;
  std::int64_t emailChangeTtlMs = 24LL * 3600 * 1000;
  std::int64_t emailConfirmationTtlMs = 24LL * 3600 * 1000;
  std::string publicUrl = "http://127.0.0.1:8787";
  AccountLimits limits;
};

struct SignedIn {
  User user;
  std::string token;  // given to the client once; only its hash is stored
};

struct Session {
  User user;
  std::string tokenHash;
};

struct ProfileUpdate {
  User user;
  // Set when an address change waits for the link mailed to this address.
  std::optional<std::string> pendingEmail;
};

class AuthService {
 public:
  AuthService(store::Database& db, Mailer& mailer, LoginLimiter& limiter, PasswordHasher& hasher,
              AuthOptions options);

  SignedIn registerUser(const std::string& email, const std::string& password, const std::string& name,
                        const std::string& clientAddress);
  SignedIn login(const std::string& email, const std::string& password, const std::string& clientAddress);
  std::optional<Session> authenticate(const std::string& token);
  void logout(const std::string& tokenHash);

  // A name changes at once. A new address asks for the current password and only takes effect once the
  // link mailed to it is followed (confirmEmail); the old address is told.
  ProfileUpdate updateProfile(const std::string& userId, const std::optional<std::string>& name,
                              const std::optional<std::string>& email,
                              const std::optional<std::string>& currentPassword);
  // Returns the account's new address.
  std::string confirmEmail(const std::string& token);
  // Registration mails a link that proves the account's address; this follows it, once. Returns the address.
  std::string verifyEmail(const std::string& token);
  // Mails a new link for the account's current, unconfirmed address; earlier unexpired links keep working.
  // Returns the address.
  std::string resendConfirmation(const std::string& userId, const std::string& clientAddress);
  // Returns a fresh token; every other session of the user ends.
  std::string changePassword(const Session& session, const std::string& currentPassword,
                             const std::string& newPassword);
  // Answers alike whether or not the address has an account; past the per-address limit no more mail goes out.
  void forgotPassword(const std::string& email, const std::string& clientAddress);
  void resetPassword(const std::string& token, const std::string& newPassword);
  User setConsent(const std::string& userId, bool analytics, bool ads);
  // For the administrator command of the server binary.
  bool setAdmin(const std::string& email, bool admin);

 private:
  std::string openSession(store::Connection& c, const std::string& userId);
  std::string newConfirmation(store::Connection& c, const std::string& userId, const std::string& key);
  void mailConfirmation(const User& user, const std::string& token);
  store::Database& db_;
  Mailer& mailer_;
  LoginLimiter& limiter_;
  PasswordHasher& hasher_;
  AuthOptions opt_;
  RateLimiter registrationsByAddress_, registrationsByEmail_, resetsByAddress_, confirmationsByAddress_, mailsByEmail_;
};

void checkPassword(const std::string& password);

}  // namespace orvella::domain
