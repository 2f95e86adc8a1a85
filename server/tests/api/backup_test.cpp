// `orvella-server backup` while the service writes, and `restore` into a fresh data folder.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "api_fixture.hpp"
#include "util/crypto.hpp"

namespace orvella::test {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Makes a new, randomly named folder on each call so that runs do not collide, and returns a path
// inside it without creating the file. The caller removes the folder through parent_path().
fs::path scratchFile(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("orvella-backup-" + crypto::randomToken(6));
  fs::create_directories(dir);
  return dir / name;
}

TEST(Backup, TakenDuringABurstOfWritesRestoresEveryRowAcknowledgedBeforeIt) {
  if (testEngine() != "sqlite") GTEST_SKIP() << "SQLite only; PostgreSQL is backed up with pg_dump";
  // A server of its own keeps the burst of tags away from the one the other tests use.
  TestServer source;
  HttpClient http(source.port());
  auto reg = http.send("POST", "/api/auth/register",
                       json::object{{"email", uniqueEmail("backup")}, {"password", "correct horse battery"},
                                    {"name", "Backup"}});
  ASSERT_EQ(reg.status, 201);
  std::string token = str(obj(reg), "token");

  // Guards acknowledged, which the writer thread appends to while this thread reads it. The two
  // atomics below are used without the lock.
  std::mutex mu;
  std::vector<std::string> acknowledged;
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  // From here until join, http belongs to the writer thread; this thread sends nothing through it.
  std::thread writer([&] {
    for (int i = 0; !done; ++i) {
      std::string name = "tag-" + std::to_string(i);
      auto r = http.send("POST", "/api/tags", json::object{{"name", name}}, bearer(token));
      if (r.status != 201) {
        ++failures;
        continue;
      }
      // A name is listed only after its 201 has arrived, so the list never runs ahead of the
      // service. A row may already be stored while its name is still on the way.
      std::lock_guard lock(mu);
      acknowledged.push_back(name);
    }
  });
  // Looks every 10 ms and gives up after 3000 rounds, about 30 seconds, without reporting a
  // failure itself. The lock is released before the sleep, or the writer could not append
  // meanwhile.
  auto waitFor = [&](std::size_t n) {
    for (int i = 0; i < 3000; ++i) {
      {
        std::lock_guard lock(mu);
        if (acknowledged.size() >= n) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  waitFor(40);
  std::vector<std::string> before;
  {
    std::lock_guard lock(mu);
    // The copy has to be made before the backup starts: all its names were acknowledged by then,
    // so the backup must hold them. Names acknowledged while the backup runs may be in it or not,
    // and neither is an error.
    before = acknowledged;
  }
  auto file = scratchFile("orvella.backup");
  // The exit code is only stored here and asserted after the join. A failed ASSERT at this point
  // would return with the thread still joinable, and its destructor would then end the whole test
  // program.
  int rc = source.runCommand("backup " + file.string());
  std::size_t atBackupEnd;
  {
    std::lock_guard lock(mu);
    atBackupEnd = acknowledged.size();
  }
  waitFor(atBackupEnd + 20);  // the service keeps writing after the copy
  done = true;
  writer.join();
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(failures.load(), 0);

  TestServer target;
  // Restore refuses to work under a running service, so the target is started once to set up its
  // data folder and then stopped.
  target.stop();
  ASSERT_EQ(target.runCommand("restore " + file.string()), 0);
  target.restart();
  // The token was issued by the source server. That the target accepts it shows that sessions are
  // stored in the database and travel with the backup.
  auto tags = HttpClient(target.port()).get("/api/tags", bearer(token));
  ASSERT_EQ(tags.status, 200) << "the session must come back with the data: " << tags.body;
  std::set<std::string> restored;
  for (const auto& t : arr(tags)) restored.insert(str(t, "name"));
  for (const auto& name : before) EXPECT_TRUE(restored.count(name)) << name << " was acknowledged before the backup";
  // Nothing the backup did not see, nothing half-written: only names the service acknowledged.
  std::set<std::string> everAcknowledged(acknowledged.begin(), acknowledged.end());
  // The writer has been joined, so acknowledged is complete and can be read without the lock. It
  // also holds names written after the backup, which makes it the widest set a restored name can
  // come from.
  for (const auto& name : restored) EXPECT_TRUE(everAcknowledged.count(name)) << name;
  fs::remove_all(file.parent_path());
}

TEST(Restore, RefusesWhatIsNotARestorableOrvellaDatabase) {
  if (testEngine() != "sqlite") GTEST_SKIP() << "SQLite only";
  TestServer target;
  HttpClient(target.port()).send("POST", "/api/auth/register",
                                 json::object{{"email", uniqueEmail("kept")}, {"password", "correct horse battery"},
                                              {"name", "Kept"}});
  auto dir = scratchFile("x").parent_path();
  // Runs the sqlite3 command-line tool, which creates the file or changes an existing one. The SQL
  // is placed in double quotes for the shell, so it must not contain double quotes, dollar signs
  // or backticks.
  auto sqlite = [&](const std::string& name, const std::string& sql) {
    auto p = dir / name;
    std::string cmd = "sqlite3 '" + p.string() + "' \"" + sql + "\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return p;
  };
  // The temporary stream is closed at the end of the statement, so the text is on disk before a
  // restore reads it.
  std::ofstream(dir / "notes.txt") << "not a database\n";
  // The two tables an earlier check looked for, and nothing else: the service would not start on it.
  auto hollow = sqlite("hollow.db",
                       "CREATE TABLE users (id TEXT PRIMARY KEY); CREATE TABLE schema_migrations (version INTEGER "
                       "PRIMARY KEY, name TEXT NOT NULL, applied_at BIGINT NOT NULL); INSERT INTO schema_migrations "
                       "VALUES (1, 'accounts and workspaces', 0)");
  // A real copy with one table gone.
  auto lacking = dir / "lacking.db";
  // The real copies are taken while the target still runs, and each is then changed in a single
  // respect, so its refusal can be traced to that change.
  ASSERT_EQ(target.runCommand("backup " + lacking.string()), 0);
  sqlite("lacking.db", "DROP TABLE tags");
  // A copy of a real one, claiming a schema newer than this build knows.
  auto newer = dir / "newer.db";
  ASSERT_EQ(target.runCommand("backup " + newer.string()), 0);
  sqlite("newer.db", "INSERT INTO schema_migrations (version, name, applied_at) VALUES (999999, 'future', 0)");
  struct Case {
    fs::path file;
    // A piece of the expected message. It differs for each case, so a file turned away for the
    // wrong reason fails the test although the exit code is 1 all the same.
    const char* why;
  } cases[] = {
      {dir / "missing.db", "is not a file"},
      {dir / "notes.txt", "is not an SQLite database"},
      {sqlite("other.db", "CREATE TABLE things (id INTEGER)"), "is not an Orvella database"},
      {newer, "comes from a newer Orvella"},
      {hollow, "is not a whole Orvella database"},
      {lacking, "lacks table tags"},
  };
  // With the service running, restore would refuse for that reason and hide the ones tested here.
  target.stop();
  for (const auto& c : cases) {
    auto r = target.runCommandWithOutput("restore " + c.file.string() + " 2>&1");
    EXPECT_EQ(r.exitCode, 1) << c.file;
    EXPECT_NE(r.output.find(c.why), std::string::npos) << r.output;
  }
  // Nothing was replaced: the service comes back with its own data.
  target.restart();
  EXPECT_EQ(HttpClient(target.port()).get("/readyz").status, 200);
  bool kept = false;
  // A replaced database is kept under a name with this prefix, and rfind(..., 0) == 0 means
  // "starts with". Finding no such file shows that no refused restore got as far as replacing the
  // data.
  for (const auto& e : fs::directory_iterator(target.dataDir()))
    kept = kept || e.path().filename().string().rfind("orvella.db.before-restore", 0) == 0;
  EXPECT_FALSE(kept);
  fs::remove_all(dir);
}

TEST(Restore, TwoRestoresInOneSecondKeepBothReplacedDatabases) {
  if (testEngine() != "sqlite") GTEST_SKIP() << "SQLite only";
  TestServer target;
  auto file = scratchFile("twice.backup");
  ASSERT_EQ(target.runCommand("backup " + file.string()), 0);
  target.stop();
  // Both within the same second, as a script restoring in a loop would.
  ASSERT_EQ(target.runCommand("restore " + file.string()), 0);
  // The second run replaces the database the first one put in place. If the kept name held nothing
  // but the time in seconds, both would get the same name and one would be lost.
  ASSERT_EQ(target.runCommand("restore " + file.string()), 0);
  int kept = 0;
  // SQLite can leave -wal and -shm files next to a database. Without the two exclusions one kept
  // database could count as three.
  for (const auto& e : fs::directory_iterator(target.dataDir()))
    kept += e.path().filename().string().rfind("orvella.db.before-restore", 0) == 0 &&
            e.path().filename().string().find("-wal") == std::string::npos &&
            e.path().filename().string().find("-shm") == std::string::npos;
  EXPECT_EQ(kept, 2);
  target.restart();
  EXPECT_EQ(HttpClient(target.port()).get("/readyz").status, 200);
  fs::remove_all(file.parent_path());
}

TEST(Restore, RefusesWhileTheServiceRuns) {
  if (testEngine() != "sqlite") GTEST_SKIP() << "SQLite only";
  auto file = scratchFile("running.backup");
  // The file is a genuine backup, so only the running service can be the reason for the refusal
  // below.
  ASSERT_EQ(server().runCommand("backup " + file.string()), 0);
  auto r = server().runCommandWithOutput("restore " + file.string() + " 2>&1");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("stop it first"), std::string::npos) << r.output;
  EXPECT_EQ(client().get("/readyz").status, 200);
  fs::remove_all(file.parent_path());
}

TEST(Backup, OfAPostgresqlServicePointsToItsOwnTools) {
  if (testEngine() != "postgres") GTEST_SKIP() << "PostgreSQL only";
  auto r = server().runCommandWithOutput("backup /tmp/never-written 2>&1");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("pg_dump"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists("/tmp/never-written"));
}

}  // namespace
}  // namespace orvella::test
