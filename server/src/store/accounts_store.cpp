/*
 * Runs the SQL for accounts, sessions and three kinds of one-time token, on the Connection and
 * with the time the caller passes in. The account lookups and sessionUser() select the same eight
 * user columns in the same order, so accountFrom() can build the record for them all. The consume
 * functions first read a live row and then claim it with a second statement, whose count of
 * changed rows decides whether the caller gets the result. Expiry is tested in the lookups
 * themselves, so an expired row may still be in the table but is not returned.
 */
#include "store/accounts_store.hpp"

namespace orvella::store::accounts {

namespace {
// The order is a contract with accountFrom(), which reads by position, and with sessionUser(),
// which spells out the same columns with a table prefix. A new column has to go into all three.
constexpr const char* kUserColumns =
    "id, email, name, is_admin, consent_analytics, consent_ads, password_hash, email_verified";

// `at` is the position of the id column; the other seven are read at fixed offsets from it. The
// password hash goes into the account, not into its user, so code that passes on only the user
// leaves the hash behind.
domain::Account accountFrom(const Row& r, std::size_t at = 0) {
  domain::Account a;
  a.user.id = r.text(at);
  a.user.email = r.text(at + 1);
  a.user.name = r.text(at + 2);
  a.user.isAdmin = r.boolean(at + 3);
  a.user.consentAnalytics = r.boolean(at + 4);
  a.user.consentAds = r.boolean(at + 5);
  a.passwordHash = r.text(at + 6);
  a.user.emailVerified = r.boolean(at + 7);
  return a;
}
}  // namespace

std::optional<domain::Account> userById(Connection& c, const std::string& id) {
  auto r = c.queryOne(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?", {id});
  if (!r) return std::nullopt;
  return accountFrom(*r);
}

// Matches the email_key column, not email, so the caller passes the key form of the address.
std::optional<domain::Account> userByEmailKey(Connection& c, const std::string& emailKey) {
  auto r = c.queryOne(std::string("SELECT ") + kUserColumns + " FROM users WHERE email_key = ?", {emailKey});
  if (!r) return std::nullopt;
  return accountFrom(*r);
}

// The consent flags of the record are not written here; updateConsent() stores them together with
// the time they were given.
void insertUser(Connection& c, const domain::Account& a, const std::string& emailKey, std::int64_t now) {
  c.execute(
      "INSERT INTO users (id, email, email_key, name, password_hash, is_admin, email_verified, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {a.user.id, a.user.email, emailKey, a.user.name, a.passwordHash, boolean(a.user.isAdmin),
       boolean(a.user.emailVerified), now});
}

// The key is bound twice: the CASE compares it with the key stored before this update, then it
// becomes the new one. A verified user stored under k1 keeps the flag when k1 comes again and
// drops to 0 when k2 comes.
void updateProfile(Connection& c, const std::string& id, const std::string& name, const std::string& email,
                   const std::string& emailKey) {
  // Another mailbox is not the proven one: the flag only survives a respelling of the same address.
  c.execute(
      "UPDATE users SET name = ?, email = ?, email_verified = CASE WHEN email_key = ? THEN email_verified ELSE 0 END, "
      "email_key = ? WHERE id = ?",
      {name, email, emailKey, emailKey, id});
}

// Touches only the hash; ending the user's sessions or open reset tokens takes
// deleteSessionsOfUser() and deleteResetsOfUser().
void updatePassword(Connection& c, const std::string& id, const std::string& passwordHash) {
  c.execute("UPDATE users SET password_hash = ? WHERE id = ?", {passwordHash, id});
}

void updateConsent(Connection& c, const std::string& id, bool analytics, bool ads, std::int64_t now) {
  c.execute("UPDATE users SET consent_analytics = ?, consent_ads = ?, consent_at = ? WHERE id = ?",
            {boolean(analytics), boolean(ads), now, id});
}

bool setAdmin(Connection& c, const std::string& emailKey, bool admin) {
  return c.execute("UPDATE users SET is_admin = ? WHERE email_key = ?", {boolean(admin), emailKey}) > 0;
}

void insertSession(Connection& c, const std::string& tokenHash, const std::string& userId, std::int64_t now,
                   std::int64_t expiresAt) {
  // `now` is bound twice, as a new session counts as last seen when it is created.
  c.execute("INSERT INTO sessions (token_hash, user_id, created_at, last_seen_at, expires_at) VALUES (?, ?, ?, ?, ?)",
            {tokenHash, userId, now, now, expiresAt});
}

// The expiry bound is exclusive: a session with expires_at 1000 is found at 999 and no longer at
// 1000. The user columns fill positions 0 to 7, which puts last_seen_at at 8 and expires_at at 9.
// The inner join gives nothing for a session whose user row is gone.
std::optional<SessionUser> sessionUser(Connection& c, const std::string& tokenHash, std::int64_t now) {
  auto r = c.queryOne(
      "SELECT u.id, u.email, u.name, u.is_admin, u.consent_analytics, u.consent_ads, u.password_hash, "
      "u.email_verified, s.last_seen_at, s.expires_at FROM sessions s JOIN users u ON u.id = s.user_id "
      "WHERE s.token_hash = ? AND s.expires_at > ?",
      {tokenHash, now});
  if (!r) return std::nullopt;
  return SessionUser{accountFrom(*r).user, r->integer(8), r->integer(9)};
}

// Does not test the old expiry, so the caller establishes with sessionUser() that the session is
// still live before extending it.
void touchSession(Connection& c, const std::string& tokenHash, std::int64_t now, std::int64_t expiresAt) {
  c.execute("UPDATE sessions SET last_seen_at = ?, expires_at = ? WHERE token_hash = ?", {now, expiresAt, tokenHash});
}

void deleteSession(Connection& c, const std::string& tokenHash) {
  c.execute("DELETE FROM sessions WHERE token_hash = ?", {tokenHash});
}

// Keeps the one session with exceptTokenHash. A hash that matches none of the user's sessions
// spares nothing, so all of them go.
void deleteSessionsOfUser(Connection& c, const std::string& userId, const std::string& exceptTokenHash) {
  c.execute("DELETE FROM sessions WHERE user_id = ? AND token_hash <> ?", {userId, exceptTokenHash});
}

void insertReset(Connection& c, const std::string& tokenHash, const std::string& userId, std::int64_t now,
                 std::int64_t expiresAt) {
  c.execute("INSERT INTO password_resets (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)",
            {tokenHash, userId, now, expiresAt});
}

// A used token stays in the table with used_at set, where the other two consume functions delete
// their row. The SELECT supplies the user and checks the expiry; the UPDATE then decides who gets
// the token.
std::optional<std::string> consumeReset(Connection& c, const std::string& tokenHash, std::int64_t now) {
  auto r = c.queryOne("SELECT user_id FROM password_resets WHERE token_hash = ? AND used_at IS NULL AND expires_at > ?",
                      {tokenHash, now});
  if (!r) return std::nullopt;
  // The guard in the WHERE clause keeps two concurrent resets from both succeeding.
  if (c.execute("UPDATE password_resets SET used_at = ? WHERE token_hash = ? AND used_at IS NULL", {now, tokenHash}) == 0)
    return std::nullopt;
  return r->text(0);
}

void deleteResetsOfUser(Connection& c, const std::string& userId) {
  c.execute("DELETE FROM password_resets WHERE user_id = ?", {userId});
}

void insertEmailChange(Connection& c, const std::string& tokenHash, const EmailChange& change, std::int64_t now,
                       std::int64_t expiresAt) {
  c.execute(
      "INSERT INTO email_changes (token_hash, user_id, new_email, new_email_key, created_at, expires_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {tokenHash, change.userId, change.newEmail, change.newEmailKey, now, expiresAt});
}

// The row is read before it is deleted, because the values to return are gone afterwards.
std::optional<EmailChange> consumeEmailChange(Connection& c, const std::string& tokenHash, std::int64_t now) {
  auto r = c.queryOne("SELECT user_id, new_email, new_email_key FROM email_changes WHERE token_hash = ? AND expires_at > ?",
                      {tokenHash, now});
  if (!r) return std::nullopt;
  // Whoever deletes the row owns the change: two concurrent confirmations cannot both succeed.
  if (c.execute("DELETE FROM email_changes WHERE token_hash = ?", {tokenHash}) == 0) return std::nullopt;
  return EmailChange{r->text(0), r->text(1), r->text(2)};
}

void deleteEmailChangesOfUser(Connection& c, const std::string& userId) {
  c.execute("DELETE FROM email_changes WHERE user_id = ?", {userId});
}

// Stores the verified flag as the caller gives it, where updateProfile() works it out from the old
// and new key.
void updateEmail(Connection& c, const std::string& id, const std::string& email, const std::string& emailKey,
                 bool verified) {
  c.execute("UPDATE users SET email = ?, email_key = ?, email_verified = ? WHERE id = ?",
            {email, emailKey, boolean(verified), id});
}

// The cleanup condition is the exact opposite of the one in consumeEmailConfirmation(), so at the
// same `now` it removes no link that could still be used.
void insertEmailConfirmation(Connection& c, const std::string& tokenHash, const std::string& userId,
                             const std::string& emailKey, std::int64_t now, std::int64_t expiresAt) {
  // Links that ran out are of no use to anyone: each new one clears them, so a user keeps only what the
  // mail throttle lets through within one link's lifetime.
  c.execute("DELETE FROM email_confirmations WHERE user_id = ? AND expires_at <= ?", {userId, now});
  c.execute(
      "INSERT INTO email_confirmations (token_hash, user_id, email_key, created_at, expires_at) VALUES (?, ?, ?, ?, ?)",
      {tokenHash, userId, emailKey, now, expiresAt});
}

std::optional<EmailConfirmation> consumeEmailConfirmation(Connection& c, const std::string& tokenHash,
                                                          std::int64_t now) {
  auto r = c.queryOne("SELECT user_id, email_key FROM email_confirmations WHERE token_hash = ? AND expires_at > ?",
                      {tokenHash, now});
  if (!r) return std::nullopt;
  // Whoever deletes the row owns the link: it works once.
  if (c.execute("DELETE FROM email_confirmations WHERE token_hash = ?", {tokenHash}) == 0) return std::nullopt;
  return EmailConfirmation{r->text(0), r->text(1)};
}

void deleteEmailConfirmationsOfUser(Connection& c, const std::string& userId) {
  c.execute("DELETE FROM email_confirmations WHERE user_id = ?", {userId});
}

// Goes by the id alone, without a look at the address. The key returned by
// consumeEmailConfirmation() is what lets a caller tell whether the link fits the user's present
// address.
void setEmailVerified(Connection& c, const std::string& id) {
  c.execute("UPDATE users SET email_verified = 1 WHERE id = ?", {id});
}

}  // namespace orvella::store::accounts
