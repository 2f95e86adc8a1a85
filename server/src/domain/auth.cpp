/*
 * Runs the life of an account: registration, sign-in, sessions, profile and email changes,
 * password changes and resets. Session and link tokens are random; the raw token goes to the
 * client or into a mail, while the database gets its SHA-256 hash, which later calls compute again
 * to find the row. Throttles are taken before the costly work they limit. Password hashing and
 * mailing stay outside the write transactions, and mails go out only after the token they carry is
 * stored. A changed or reset password also clears pending reset links, email changes and old
 * sessions.
 */
#include "domain/auth.hpp"

#include <algorithm>

#include "domain/errors.hpp"
#include "domain/validation.hpp"
#include "domain/workspaces.hpp"
#include "store/accounts_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {
constexpr std::size_t kMaxPassword = 1024;  // Argon2 over megabytes of input would be a cheap way to burn CPU
// A stored expiry may trail the last request by up to this hour: a session touched at 12:00 and
// last used at 12:59 still expires sessionTtlMs after 12:00.
constexpr std::int64_t kTouchEveryMs = 3600LL * 1000;

// Returns the trimmed name, so surrounding spaces neither count towards the 100 nor get stored.
// The length is in UTF-8 characters, not bytes.
std::string checkedName(const std::string& raw) {
  std::string name = trim(raw);
  if (name.empty()) throw invalid("Name is required");
  if (utf8Length(name) > 100) throw invalid("Name must be at most 100 characters");
  return name;
}

// Returns the address as typed apart from outer spaces. Comparisons and lookups need emailKey on
// top of this.
std::string checkedEmail(const std::string& raw) {
  std::string email = trim(raw);
  if (!isValidEmail(email)) throw invalid("Please enter a valid email");
  return email;
}

// The limiters share one window length and one cap on tracked keys; only the number of allowed
// calls differs.
RateLimit rateLimit(int limit, const AccountLimits& l) { return RateLimit{limit, l.windowMs, l.maxTrackedKeys}; }
}  // namespace

// The limiters read opt_.limits, not options, which has been moved from by then. Members are built
// in declaration order, so opt_ must stay declared ahead of them. Confirmations by address borrow
// the limit for reset requests but count under their own name, as registrations by email do with
// mailsPerEmail.
AuthService::AuthService(store::Database& db, Mailer& mailer, LoginLimiter& limiter, PasswordHasher& hasher,
                         AuthOptions options)
    : db_(db),
      mailer_(mailer),
      limiter_(limiter),
      hasher_(hasher),
      opt_(std::move(options)),
      registrationsByAddress_(rateLimit(opt_.limits.registrationsPerAddress, opt_.limits), sharedThrottles(db),
                              "registrations-by-address"),
      registrationsByEmail_(rateLimit(opt_.limits.mailsPerEmail, opt_.limits), sharedThrottles(db),
                            "registrations-by-email"),
      resetsByAddress_(rateLimit(opt_.limits.resetRequestsPerAddress, opt_.limits), sharedThrottles(db),
                       "resets-by-address"),
      confirmationsByAddress_(rateLimit(opt_.limits.resetRequestsPerAddress, opt_.limits), sharedThrottles(db),
                              "confirmations-by-address"),
      mailsByEmail_(rateLimit(opt_.limits.mailsPerEmail, opt_.limits), sharedThrottles(db), "mails-by-email") {}

// The minimum counts UTF-8 characters, the maximum counts bytes because the size of the input
// drives the hashing cost. Eight two-byte letters pass as 8 characters in 16 bytes.
void checkPassword(const std::string& password) {
  if (utf8Length(password) < 8) throw invalid("Password must be at least 8 characters");
  if (password.size() > kMaxPassword) throw invalid("Password must be at most 1024 characters");
}

// Must run inside the caller's write. The returned token is the only copy of the raw value, since
// the row holds just its hash.
std::string AuthService::openSession(store::Connection& c, const std::string& userId) {
  std::string token = crypto::randomToken(32);
  auto now = nowMs();
  store::accounts::insertSession(c, crypto::sha256Hex(token), userId, now, now + opt_.sessionTtlMs);
  return token;
}

// Input is validated before the throttles are touched, so a mistyped form does not use up an
// attempt.
SignedIn AuthService::registerUser(const std::string& rawEmail, const std::string& password, const std::string& rawName,
                                   const std::string& clientAddress) {
  std::string email = checkedEmail(rawEmail);
  std::string name = checkedName(rawName);
  checkPassword(password);
  std::string key = emailKey(email);
  auto now = nowMs();
  auto wait = registrationsByAddress_.take(clientAddress, now);
  // Taken only when the client address still has allowance, so a throttled client does not also
  // spend the mailbox's. A wait of 0 means the attempt is granted.
  if (wait == 0) wait = registrationsByEmail_.take(key, now);
  if (wait > 0) throw tooManyRequests("Too many registrations. " + tryAgainIn(wait), wait);
  // A taken address is refused before the costly hash; the unique index still decides a race.
  if (db_.read([&](store::Connection& c) { return store::accounts::userByEmailKey(c, key); }))
    throw conflict("An account with this email already exists");
  std::string hash = hasher_.hash(password);  // slow: outside the write transaction
  try {
    // Signed in at once, but the address counts as the user's only once the mailed link is followed.
    User user{.id = crypto::newId(), .email = email, .name = name};
    // Filled inside the write and read after it, because the mail is sent only once the account
    // exists.
    std::string confirmation;
    auto in = db_.write([&](store::Connection& c) {
      // Hashing took a while, so the address may have been registered since the first look.
      if (store::accounts::userByEmailKey(c, key)) throw conflict("An account with this email already exists");
      Account a{user, hash};
      store::accounts::insertUser(c, a, key, nowMs());
      createPersonalWorkspace(c, a.user);
      confirmation = newConfirmation(c, a.user.id, key);
      return SignedIn{a.user, openSession(c, a.user.id)};
    });
    mailConfirmation(in.user, confirmation);
    return in;
  } catch (const store::DbError& e) {
    // Two registrations racing for one address: the unique index decides.
    if (e.kind() == store::DbError::Kind::uniqueViolation) throw conflict("An account with this email already exists");
    throw;
  }
}

SignedIn AuthService::login(const std::string& rawEmail, const std::string& password, const std::string& clientAddress) {
  // The address is not validated here: a malformed one gets no message of its own and, with no
  // account under its key, ends in the same answer as a wrong password.
  std::string key = emailKey(rawEmail);
  auto now = nowMs();
  if (auto wait = limiter_.retryAfter(clientAddress, key, now); wait > 0)
    throw tooManyRequests("Too many sign-in attempts. " + tryAgainIn(wait), wait);
  auto account = db_.read([&](store::Connection& c) { return store::accounts::userByEmailKey(c, key); });
  // An absent account costs the same hash as a wrong password, so the answer's timing does not tell them apart.
  bool ok = password.size() <= kMaxPassword &&
            (account ? hasher_.verify(password, account->passwordHash) : hasher_.verifyAbsent(password));
  // A password over the size limit arrives here without being hashed and still counts as a failed
  // attempt.
  if (!ok) {
    limiter_.recordFailure(clientAddress, key, now);
    throw unauthorized("Invalid email or password");
  }
  limiter_.recordSuccess(key);
  std::string token = db_.write([&](store::Connection& c) { return openSession(c, account->user.id); });
  return SignedIn{account->user, token};
}

// Turns the raw token from a request into a user, or nullopt when it is empty, oversized or
// matches no session. The returned Session carries the token's hash, which is what logout needs to
// delete the row.
std::optional<Session> AuthService::authenticate(const std::string& token) {
  // The size is bounded before hashing, so an oversized token costs neither a digest nor a query.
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

// A new name or another spelling of the address takes effect at once. A different address is only
// recorded as pending and mailed a link; the account moves when confirmEmail gets that token. The
// second part of the result is the pending address, or nullopt when no move was asked for.
ProfileUpdate AuthService::updateProfile(const std::string& userId, const std::optional<std::string>& rawName,
                                         const std::optional<std::string>& rawEmail,
                                         const std::optional<std::string>& currentPassword) {
  auto account = db_.read([&](store::Connection& c) { return store::accounts::userById(c, userId); });
  if (!account) throw unauthorized("Not signed in");
  // At most one of respelled and newEmail gets set, and both stay empty when no email was sent.
  std::optional<std::string> name, respelled, newEmail;
  if (rawName) name = checkedName(*rawName);
  if (rawEmail) {
    std::string wanted = checkedEmail(*rawEmail);
    // Another spelling of the same address is no change of mailbox.
    if (emailKey(wanted) == emailKey(account->user.email)) respelled = wanted;
    else newEmail = wanted;
  }

  std::string token;
  if (newEmail) {
    // A session alone must not move the account: a stolen one could take it over for good.
    if (!currentPassword || currentPassword->empty())
      throw invalid("Enter your current password to change your email");
    if (currentPassword->size() > kMaxPassword || !hasher_.verify(*currentPassword, account->passwordHash))
      throw forbidden("Current password is incorrect");
    std::string key = emailKey(*newEmail);
    auto other = db_.read([&](store::Connection& c) { return store::accounts::userByEmailKey(c, key); });
    if (other && other->user.id != userId) throw conflict("An account with this email already exists");
    auto now = nowMs();
    // Both addresses receive a mail below, so an allowance is taken for each. If the second is
    // refused, nothing here gives the first one back.
    for (const auto& target : {key, emailKey(account->user.email)})
      if (auto wait = mailsByEmail_.take(target, now); wait > 0)
        throw tooManyRequests("Too many emails were sent to this address. " + tryAgainIn(wait), wait);
    token = crypto::randomToken(32);
  }

  User u = db_.write([&](store::Connection& c) {
    // Applied to the row as it is now: an address confirmed since the read above must not be written back.
    auto current = store::accounts::userById(c, userId);
    if (!current) throw unauthorized("Not signed in");
    User fresh = current->user;
    if (name) fresh.name = *name;
    // If a confirmation moved the account to another mailbox after the first read, the keys differ
    // and the respelling is dropped, leaving the newly confirmed address in place.
    if (respelled && emailKey(*respelled) == emailKey(fresh.email)) fresh.email = *respelled;
    store::accounts::updateProfile(c, userId, fresh.name, fresh.email, emailKey(fresh.email));
    if (newEmail) {
      auto now = nowMs();
      // Only the newest request counts: an older link must not move the account somewhere else later.
      store::accounts::deleteEmailChangesOfUser(c, userId);
      store::accounts::insertEmailChange(c, crypto::sha256Hex(token), {userId, *newEmail, emailKey(*newEmail)}, now,
                                         now + opt_.emailChangeTtlMs);
    }
    return fresh;
  });
  if (!newEmail) return {u, std::nullopt};

  // The mail texts state the lifetime of their links in words, here 24 hours, while the stored
  // expiry comes from the options. Change both together.
  std::string link = opt_.publicUrl + "/confirm-email?token=" + token;
  mailer_.send({*newEmail, "Confirm your new Orvella email address",
                "Hello " + u.name + ",\n\nto use this address for your Orvella account, open this link within the "
                "next 24 hours:\n\n" + link +
                    "\n\nUntil then your account keeps its current address. If you did not ask for this, ignore "
                    "this message.\n"});
  // u still holds the current address, so this warning reaches the mailbox that is about to be
  // replaced. Its closing promise relies on changePassword deleting pending email changes and the
  // other sessions.
  mailer_.send({u.email, "Your Orvella email address is about to change",
                "Hello " + u.name + ",\n\nsomeone signed in to your Orvella account asked to change its email "
                "address to " + *newEmail +
                    ". The change takes effect once the link sent to that address is followed.\n\nIf this was not "
                    "you, change your password now: that cancels the change and signs everyone else out.\n"});
  return {u, *newEmail};
}

// Needs no session: the token's row names both the user and the new address. Consuming the token
// and moving the account share one write.
std::string AuthService::confirmEmail(const std::string& token) {
  if (token.empty()) throw invalid("The confirmation link is missing its token");
  // Only builds the error, so the early size check and the failed lookup give the same answer.
  auto stale = [] { return invalid("This confirmation link is invalid or has expired. Please change your email again."); };
  if (token.size() > 200) throw stale();
  try {
    return db_.write([&](store::Connection& c) {
      auto change = store::accounts::consumeEmailChange(c, crypto::sha256Hex(token), nowMs());
      if (!change) throw stale();
      // The address was free when the change was requested, but another account may have taken it
      // before the link was followed. A match with the user's own account is no conflict.
      auto other = store::accounts::userByEmailKey(c, change->newEmailKey);
      if (other && other->user.id != change->userId)
        throw conflict("Another account uses " + change->newEmail + " by now, so your address was not changed");
      // The link was mailed to the new address, so following it proves that mailbox as well.
      store::accounts::updateEmail(c, change->userId, change->newEmail, change->newEmailKey, true);
      // A reset link mailed to the old address must not reach the account any more.
      store::accounts::deleteResetsOfUser(c, change->userId);
      store::accounts::deleteEmailChangesOfUser(c, change->userId);
      // Confirmations still open were mailed for the old address, and the new one has just been
      // marked verified.
      store::accounts::deleteEmailConfirmationsOfUser(c, change->userId);
      return change->newEmail;
    });
  } catch (const store::DbError& e) {
    // The lookup above can still lose to a simultaneous registration; the unique index then
    // reports it here and the user gets a conflict instead of a database error.
    if (e.kind() == store::DbError::Kind::uniqueViolation)
      throw conflict("Another account uses this address by now, so your address was not changed");
    throw;
  }
}

// Runs inside the caller's write and returns the raw token for mailConfirmation. The email key is
// stored with it so that verifyEmail can tell whether the account has changed address in the
// meantime.
std::string AuthService::newConfirmation(store::Connection& c, const std::string& userId, const std::string& key) {
  std::string token = crypto::randomToken(32);
  auto now = nowMs();
  store::accounts::insertEmailConfirmation(c, crypto::sha256Hex(token), userId, key, now,
                                           now + opt_.emailConfirmationTtlMs);
  return token;
}

// Call it after the write that stored the token, so that the link already works when the mail
// arrives.
void AuthService::mailConfirmation(const User& user, const std::string& token) {
  std::string link = opt_.publicUrl + "/verify-email?token=" + token;
  mailer_.send({user.email, "Confirm your Orvella email address",
                "Hello " + user.name + ",\n\nto confirm that this address belongs to your Orvella account, open this "
                "link within the next 24 hours:\n\n" + link +
                    "\n\nInvitations to workspaces sent to this address can be accepted once it is confirmed. If "
                    "you did not create an Orvella account, ignore this message.\n"});
}

// Mails a fresh link to the address on the account, not to one supplied by the caller, and returns
// that address.
std::string AuthService::resendConfirmation(const std::string& userId, const std::string& clientAddress) {
  auto account = db_.read([&](store::Connection& c) { return store::accounts::userById(c, userId); });
  if (!account) throw unauthorized("Not signed in");
  if (account->user.emailVerified) throw conflict("Your email address " + account->user.email + " is already confirmed");
  std::string key = emailKey(account->user.email);
  auto now = nowMs();
  if (auto wait = confirmationsByAddress_.take(clientAddress, now); wait > 0)
    throw tooManyRequests("Too many confirmation requests. " + tryAgainIn(wait), wait);
  // This allowance is shared with password resets and email changes, so together they cannot
  // exceed mailsPerEmail for one mailbox within the window.
  if (auto wait = mailsByEmail_.take(key, now); wait > 0)
    throw tooManyRequests("Too many emails were sent to this address. " + tryAgainIn(wait), wait);
  std::string token = db_.write([&](store::Connection& c) { return newConfirmation(c, userId, key); });
  mailConfirmation(account->user, token);
  return account->user.email;
}

// Proves the account's present address, whereas confirmEmail moves the account to a new one. It
// too works without a session.
std::string AuthService::verifyEmail(const std::string& token) {
  if (token.empty()) throw invalid("The confirmation link is missing its token");
  auto stale = [] {
    return invalid("This confirmation link is invalid, was already used or has expired. Sign in to send a new one.");
  };
  if (token.size() > 200) throw stale();
  return db_.write([&](store::Connection& c) {
    auto confirmation = store::accounts::consumeEmailConfirmation(c, crypto::sha256Hex(token), nowMs());
    if (!confirmation) throw stale();
    auto account = store::accounts::userById(c, confirmation->userId);
    // The account has moved to another address since: this link proves a mailbox it no longer uses.
    if (!account || emailKey(account->user.email) != confirmation->emailKey)
      throw invalid("This confirmation link was sent to an address your account no longer uses.");
    store::accounts::setEmailVerified(c, account->user.id);
    // One followed link settles the matter, so the others left from resends are dropped with it.
    store::accounts::deleteEmailConfirmationsOfUser(c, account->user.id);
    return account->user.email;
  });
}

// The caller must hand the returned token to the client, because the session that made the request
// no longer exists afterwards.
std::string AuthService::changePassword(const Session& session, const std::string& currentPassword,
                                        const std::string& newPassword) {
  if (currentPassword.empty()) throw invalid("Current password is required");
  // The cheap checks on the new password come before the two slow hash operations.
  checkPassword(newPassword);
  auto account = db_.read([&](store::Connection& c) { return store::accounts::userById(c, session.user.id); });
  if (!account) throw unauthorized("Not signed in");
  if (currentPassword.size() > kMaxPassword || !hasher_.verify(currentPassword, account->passwordHash))
    throw invalid("Current password is incorrect");
  // Hashed ahead of the write so that other writers do not wait for it.
  std::string hash = hasher_.hash(newPassword);
  return db_.write([&](store::Connection& c) {
    store::accounts::updatePassword(c, session.user.id, hash);
    // Links mailed before the change belong to whoever may have known the old password.
    store::accounts::deleteResetsOfUser(c, session.user.id);
    store::accounts::deleteEmailChangesOfUser(c, session.user.id);
    // Opened before the cleanup, which needs the new token's hash to know which session to spare.
    std::string token = openSession(c, session.user.id);
    // Everything signed in with the old password ends, this request's session included: the new token replaces it.
    store::accounts::deleteSessionsOfUser(c, session.user.id, crypto::sha256Hex(token));
    return token;
  });
}

// Only the client address's throttle produces an error. An invalid address, a spent mailbox
// allowance and an unknown account all return silently, so the caller can give one answer for all
// of them.
void AuthService::forgotPassword(const std::string& rawEmail, const std::string& clientAddress) {
  auto now = nowMs();
  if (auto wait = resetsByAddress_.take(clientAddress, now); wait > 0)
    throw tooManyRequests("Too many password reset requests. " + tryAgainIn(wait), wait);
  std::string key = emailKey(rawEmail);
  if (!isValidEmail(key)) return;
  // Counted whether or not the address has an account, and silent when spent: the answer stays the same.
  if (mailsByEmail_.take(key, now) > 0) return;
  auto account = db_.read([&](store::Connection& c) { return store::accounts::userByEmailKey(c, key); });
  if (!account) return;
  std::string token = crypto::randomToken(32);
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

// Returns no token, unlike changePassword: the user signs in afresh with the new password. The
// password rules are checked before the token is consumed, so a refused password leaves the link
// usable.
void AuthService::resetPassword(const std::string& token, const std::string& newPassword) {
  if (token.empty()) throw invalid("The reset link is missing its token");
  checkPassword(newPassword);
  std::string hash = hasher_.hash(newPassword);
  db_.write([&](store::Connection& c) {
    // Consumed in the same write that sets the password. The row, not the request, says whose
    // account it is.
    auto userId = store::accounts::consumeReset(c, crypto::sha256Hex(token), nowMs());
    if (!userId) throw invalid("This reset link is invalid or has expired. Please request a new one.");
    store::accounts::updatePassword(c, *userId, hash);
    store::accounts::deleteSessionsOfUser(c, *userId, "");
    // The mailbox owner has taken the account back: older reset links and any address change someone else
    // started die with the old password.
    store::accounts::deleteResetsOfUser(c, *userId);
    store::accounts::deleteEmailChangesOfUser(c, *userId);
  });
}

// Writes first and reads back in the same transaction, so the returned user shows the new choices.
// A missing user is noticed only by that second step.
User AuthService::setConsent(const std::string& userId, bool analytics, bool ads) {
  return db_.write([&](store::Connection& c) {
    store::accounts::updateConsent(c, userId, analytics, ads, nowMs());
    auto a = store::accounts::userById(c, userId);
    if (!a) throw unauthorized("Not signed in");
    return a->user;
  });
}

// Looks the account up by email key as login does, so any spelling with the same key finds it. The
// result is passed on from the store.
bool AuthService::setAdmin(const std::string& email, bool admin) {
  return db_.write([&](store::Connection& c) { return store::accounts::setAdmin(c, emailKey(email), admin); });
}

}  // namespace orvella::domain
