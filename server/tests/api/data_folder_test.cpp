// The data folder is private to the service's user: the database, the key that seals tracker API keys and
// the outbox (which holds live reset links when no SMTP server is set) are neither group- nor world-readable, whatever the umask.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "api_fixture.hpp"
#include "util/crypto.hpp"

namespace orvella::test {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) return 07777;
  return st.st_mode & 0777;
}

TEST(DataFolder, IsPrivateWhateverTheUmaskAndTightenedWhenItWasNot) {
  if (testEngine() != "sqlite") GTEST_SKIP() << "the database lives in the data folder only with SQLite";
  auto dir = fs::temp_directory_path() / ("orvella-private-" + crypto::randomToken(6));
  fs::create_directories(dir / "outbox");
  { std::ofstream(dir / "outbox" / "earlier.eml") << "Subject: a link from before\r\n\r\nhttp://x/reset?token=t\r\n"; }
  fs::permissions(dir, fs::perms(0755));
  fs::permissions(dir / "outbox", fs::perms(0777));
  fs::permissions(dir / "outbox" / "earlier.eml", fs::perms(0644));
  { std::ofstream(dir / "secret.key") << std::string(64, 'a') << "\n"; }
  fs::permissions(dir / "secret.key", fs::perms(0644));

  auto previous = ::umask(0);  // the service must not rely on the umask it is started with
  {
    TestServer s(std::map<std::string, std::string>{{"ORVELLA_DATA_DIR", dir.string()}});
    ::umask(previous);
    HttpClient c(s.port());
    std::string email = uniqueEmail("private");
    ASSERT_EQ(c.send("POST", "/api/auth/register", boost::json::object{{"email", email}, {"password", "right password"}, {"name", "P"}}).status, 201);
    ASSERT_EQ(c.send("POST", "/api/auth/forgot-password", boost::json::object{{"email", email}}).status, 200);

    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(dir / "outbox"), 0700u);
    EXPECT_EQ(modeOf(dir / "outbox" / "earlier.eml"), 0600u);
    int mails = 0;
    for (const auto& f : fs::directory_iterator(dir / "outbox")) {
      EXPECT_EQ(modeOf(f.path()), 0600u) << f.path();
      ++mails;
    }
    EXPECT_EQ(mails, 3) << "the address confirmation and the reset mail were written";
    for (const char* name : {"orvella.db", "orvella.db-wal", "orvella.db-shm"}) {
      if (fs::exists(dir / name)) EXPECT_EQ(modeOf(dir / name), 0600u) << name;
    }
    EXPECT_TRUE(fs::exists(dir / "orvella.db"));
    EXPECT_EQ(modeOf(dir / "secret.key"), 0600u);
  }
  ::umask(previous);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvella::test
