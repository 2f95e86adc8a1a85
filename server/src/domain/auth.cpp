#include "domain/auth.hpp"

#include "domain/errors.hpp"
#include "domain/validation.hpp"
#include "domain/workspaces.hpp"
#include "store/accounts_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {
constexpr std::size_t kMaxPassword = 1024;  // Argon2 over megabytes of input would be a cheap way to burn CPU
constexpr std::int64_t kTouchEveryMs = 3600LL * 1000;

std::string checkedName(const std::string& raw) {
  std::string name = trim(raw);
  if (name.empty()) throw invalid("Name is required");
  if (utf8Length(name) > 100) throw invalid("Name must be at most 100 characters");
  return name;
}

std::string checkedEmail(const std::string& raw) {
  std::string email = trim(raw);
  if (!isValidEmail(email)) throw invalid("Please enter a valid email");
  return email;
}
}  // namespace

void checkPassword(const std::string& password) {
  if (utf8Length(password) < 8) throw invalid("Password must be at least 8 characters");
  if (password.size() > kMaxPassword) throw invalid("Password must be at most 1024 characters");
}

std::string AuthService::openSession(store::Connection& c, const std::string& userId) {
  std::string token = crypto::randomToken(32);
  auto now = nowMs();
  store::accounts::insertSession(c, crypto::sha256Hex(token), userId, now, now + opt_.sessionTtlMs);
  return token;
}

SignedIn AuthService::registerUser(const std::string& rawEmail, const std::string& password, const std::string& rawName) {
  std::string email = checkedEmail(rawEmail);
  std::string name = checkedName(rawName);
  checkPassword(password);
  std::string hash = crypto::hashPassword(password);  // slow: outside the write transaction
  std::string key = emailKey(email);
  try {
    return db_.write([&](store::Connection& c) {
      if (store::accounts::userByEmailKey(c, key)) throw conflict("An account with this email already exists");
      Account a{User{crypto::newId(), email, name, false, false, false}, hash};
      store::accounts::insertUser(c, a, key, nowMs());
      createPersonalWorkspace(c, a.user);
      return SignedIn{a.user, openSession(c, a.user.id)};
    });
  } catch (const store::DbError& e) {
    // Two registrations racing for one address: the unique index decides.
    if (e.kind() == store::DbError::Kind::uniqueViolation) throw conflict("An account with this email already exists");
    throw;
  }
}

SignedIn AuthService::login(const std::string& rawEmail, const std::string& password, const std::string& clientAddress) {
  std::string key = emailKey(rawEmail);
  auto now = nowMs();
  if (auto wait = limiter_.retryAfter(clientAddress, key, now); wait > 0)
    throw DomainError(DomainError::Kind::tooManyRequests,
                      "Too many sign-in attempts. Try again in " + std::to_string((wait + 59) / 60) + " minutes.");
  auto account = db_.read([&](store::Connection& c) { return store::accounts::userByEmailKey(c, key); });
  bool ok = account && password.size() <= kMaxPassword && crypto::verifyPassword(password, account->passwordHash);
  if (!ok) {
    limiter_.recordFailure(clientAddress, key, now);
    throw unauthorized("Invalid email or password");
  }
  limiter_.recordSuccess(key);
  std::string token = db_.write([&](store::Connection& c) { return openSession(c, account->user.id); });
  return SignedIn{account->user, token};
}

std::optional<Session> AuthService::authenticate(const std::string& token) {
  if (token.empty() || token.size() > 200) return std::nullopt;
  std::string hash = crypto::sha256Hex(token);
  auto now = nowMs();
  auto found = db_.read([&](store::Connection& c) { return store::accounts::sessionUser(c, hash, now); });
  if (!found) return std::nullopt;
  // Sliding expiry, written at most hourly so reads stay reads.
  if (now - found->lastSeenAt > kTouchEveryMs)
    db_.write([&](store::Connection& c) { store::accounts::touchSession(c, hash, now, now + opt_.sessionTtlMs); });
  return Session{found->user, hash};
}

void AuthService::logout(const std::string& tokenHash) {
  db_.write([&](store::Connection& c) { store::accounts::deleteSession(c, tokenHash); });
}

User AuthService::updateProfile(const std::string& userId, const std::optional<std::string>& rawName,
                                const std::optional<std::string>& rawEmail) {
  try {
    return db_.write([&](store::Connection& c) {
      auto account = store::accounts::userById(c, userId);
      if (!account) throw unauthorized("Not signed in");
      User u = account->user;
      if (rawName) u.name = checkedName(*rawName);
      if (rawEmail) {
        u.email = checkedEmail(*rawEmail);
        auto other = store::accounts::userByEmailKey(c, emailKey(u.email));
        if (other && other->user.id != userId) throw conflict("An account with this email already exists");
      }
      store::accounts::updateProfile(c, userId, u.name, u.email, emailKey(u.email));
      return u;
    });
  } catch (const store::DbError& e) {
    if (e.kind() == store::DbError::Kind::uniqueViolation) throw conflict("An account with this email already exists");
    throw;
  }
}

std::string AuthService::changePassword(const Session& session, const std::string& currentPassword,
                                        const std::string& newPassword) {
  if (currentPassword.empty()) throw invalid("Current password is required");
  checkPassword(newPassword);
  auto account = db_.read([&](store::Connection& c) { return store::accounts::userById(c, session.user.id); });
  if (!account) throw unauthorized("Not signed in");
  if (currentPassword.size() > kMaxPassword || !crypto::verifyPassword(currentPassword, account->passwordHash))
    throw invalid("Current password is incorrect");
  std::string hash = crypto::hashPassword(newPassword);
  return db_.write([&](store::Connection& c) {
    store::accounts::updatePassword(c, session.user.id, hash);
    std::string token = openSession(c, session.user.id);
    // Everything signed in with the old password ends, this request's session included: the new token replaces it.
    store::accounts::deleteSessionsOfUser(c, session.user.id, crypto::sha256Hex(token));
    return token;
  });
}

void AuthService::forgotPassword(const std::string& rawEmail) {
  std::string key = emailKey(rawEmail);
  if (!isValidEmail(key)) return;
  auto account = db_.read([&](store::Connection& c) { return store::accounts::userByEmailKey(c, key); });
  if (!account) return;
  std::string token = crypto::randomToken(32);
  auto now = nowMs();
  db_.write([&](store::Connection& c) {
    store::accounts::insertReset(c, crypto::sha256Hex(token), account->user.id, now, now + opt_.resetTtlMs);
  });
  std::string link = opt_.publicUrl + "/reset-password?token=" + token;
  mailer_.send({account->user.email, "Reset your Orvella password",
                "Hello " + account->user.name + ",\n\n" +
                    "someone asked to reset the password of your Orvella account. To choose a new one, open this link "
                    "within the next hour:\n\n" +
                    link + "\n\nIf you did not ask for this, ignore this message; your password stays as it is.\n"});
}

void AuthService::resetPassword(const std::string& token, const std::string& newPassword) {
  if (token.empty()) throw invalid("The reset link is missing its token");
  checkPassword(newPassword);
  std::string hash = crypto::hashPassword(newPassword);
  db_.write([&](store::Connection& c) {
    auto userId = store::accounts::consumeReset(c, crypto::sha256Hex(token), nowMs());
    if (!userId) throw invalid("This reset link is invalid or has expired. Please request a new one.");
    store::accounts::updatePassword(c, *userId, hash);
    store::accounts::deleteSessionsOfUser(c, *userId, "");
  });
}

User AuthService::setConsent(const std::string& userId, bool analytics, bool ads) {
  return db_.write([&](store::Connection& c) {
    store::accounts::updateConsent(c, userId, analytics, ads, nowMs());
    auto a = store::accounts::userById(c, userId);
    if (!a) throw unauthorized("Not signed in");
    return a->user;
  });
}

bool AuthService::setAdmin(const std::string& email, bool admin) {
  return db_.write([&](store::Connection& c) { return store::accounts::setAdmin(c, emailKey(email), admin); });
}

}  // namespace orvella::domain
