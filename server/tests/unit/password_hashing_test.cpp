/*
 * Checks that a refused sign-in costs one hash verification whether or not the address is known. A
 * fixture builds the real sign-in service on a temporary SQLite database, and the test reads the
 * counter of the hasher they share before and after each attempt.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "domain/auth.hpp"
#include "domain/errors.hpp"
#include "mail/mailer.hpp"
#include "util/crypto.hpp"

using namespace orvella;

namespace {
// Only picks the path, random so that runs do not meet; the fixture creates the directory.
std::filesystem::path freshDir() {
  crypto::init();
  return std::filesystem::temp_directory_path() / ("orvella-auth-" + crypto::randomToken(6));
}

struct AuthOnSqlite {
  std::filesystem::path dir = freshDir();
  std::unique_ptr<store::Database> db;
  std::unique_ptr<mail::Mailer> mailer;
  domain::LoginLimiter limiter{domain::LoginLimits{}};
  domain::PasswordHasher hasher{domain::HashLimits{}};
  std::unique_ptr<domain::AuthService> auth;

  AuthOnSqlite() {
    std::filesystem::create_directories(dir);
    db = store::openDatabase({"sqlite:" + (dir / "orvella.db").string(), 2});
    mailer = mail::makeMailer({(dir / "outbox").string()});
    auth = std::make_unique<domain::AuthService>(*db, *mailer, limiter, hasher, domain::AuthOptions{});
  }
  ~AuthOnSqlite() {
    // The service uses the database, so it goes first, and the database is closed before its files
    // are deleted.
    auth.reset();
    db.reset();
    std::filesystem::remove_all(dir);
  }
};

// True only for the unauthorized kind; exceptions other than DomainError pass through and fail the
// test.
bool refused(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const domain::DomainError& e) {
    return e.kind() == domain::DomainError::Kind::unauthorized;
  }
  return false;
}
}  // namespace

// Sign-in must not answer faster for an address without an account: it pays for one Argon2id verification
// either way.
TEST(PasswordHashing, SignInRunsTheHashWhetherOrNotTheAccountExists) {
  AuthOnSqlite t;
  t.auth->registerUser("known@example.test", "known password", "Known", "192.0.2.1");
  // Read after registration, so that only the sign-ins are counted.
  auto before = t.hasher.verifications();
  EXPECT_TRUE(refused([&] { t.auth->login("nobody@example.test", "some password", "192.0.2.1"); }));
  EXPECT_EQ(t.hasher.verifications(), before + 1);
  EXPECT_TRUE(refused([&] { t.auth->login("known@example.test", "wrong password", "192.0.2.1"); }));
  EXPECT_EQ(t.hasher.verifications(), before + 2);
  EXPECT_EQ(t.auth->login("known@example.test", "known password", "192.0.2.1").user.email, "known@example.test");
}
