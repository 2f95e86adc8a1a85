#pragma once
// Accounts and sessions: registration, sign-in, profile, passwords, resets and consent.
#include <cstdint>
#include <optional>
#include <string>

#include "domain/login_limiter.hpp"
#include "domain/records.hpp"
#include "mail/mailer.hpp"
#include "store/database.hpp"

namespace orvella::domain {

struct AuthOptions {
  std::int64_t sessionTtlMs = 30LL * 24 * 3600 * 1000;
  std::int64_t resetTtlMs = 3600LL * 1000;
  std::string publicUrl = "http://127.0.0.1:8787";
};

struct SignedIn {
  User user;
  std::string token;  // given to the client once; only its hash is stored
};

struct Session {
  User user;
  std::string tokenHash;
};

class AuthService {
 public:
  AuthService(store::Database& db, mail::Mailer& mailer, LoginLimiter& limiter, AuthOptions options)
      : db_(db), mailer_(mailer), limiter_(limiter), opt_(std::move(options)) {}

  SignedIn registerUser(const std::string& email, const std::string& password, const std::string& name);
  SignedIn login(const std::string& email, const std::string& password, const std::string& clientAddress);
  std::optional<Session> authenticate(const std::string& token);
  void logout(const std::string& tokenHash);

  User updateProfile(const std::string& userId, const std::optional<std::string>& name,
                     const std::optional<std::string>& email);
  // Returns a fresh token; every other session of the user ends.
  std::string changePassword(const Session& session, const std::string& currentPassword,
                             const std::string& newPassword);
  void forgotPassword(const std::string& email);
  void resetPassword(const std::string& token, const std::string& newPassword);
  User setConsent(const std::string& userId, bool analytics, bool ads);
  // For the administrator command of the server binary.
  bool setAdmin(const std::string& email, bool admin);

 private:
  std::string openSession(store::Connection& c, const std::string& userId);
  store::Database& db_;
  mail::Mailer& mailer_;
  LoginLimiter& limiter_;
  AuthOptions opt_;
};

void checkPassword(const std::string& password);

}  // namespace orvella::domain
