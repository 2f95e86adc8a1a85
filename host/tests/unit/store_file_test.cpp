/*
 * Checks the JSON store files, the sealing of session tokens inside them and the key file that the
 * sealing depends on. Tests write through one StoreFile and then look at the raw file or open a
 * second StoreFile on the same path, because only these show what was really saved. Changes stay
 * in memory until save() is called.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>

#include "store/atomic_file.hpp"
#include "store/store_file.hpp"
#include "temp_dir.hpp"

namespace orvella::host {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;

class StoreFileTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::shared_ptr<TokenSealer> sealer = std::make_shared<TokenSealer>(loadOrCreateSealKey(dir.path(), false));

  void write(const std::string& name, const std::string& text) { std::ofstream(dir.path() / name) << text; }
  // Dereferences the result at once, so the file must exist and be readable.
  std::string read(const std::string& name) { return *readFile(dir.path() / name); }
  json::object onDisk(const std::string& name) { return json::parse(read(name)).as_object(); }
};

TEST_F(StoreFileTest, ValuesSurviveAReopen) {
  {
    // The inner scope ends this object before the file is opened again, so the values below can
    // only come from disk.
    StoreFile s(dir.path() / "settings.json", sealer);
    s.set("widgetEnabled", false);
    s.set("n", 3);
    ASSERT_TRUE(s.save());
  }
  StoreFile again(dir.path() / "settings.json", sealer);
  EXPECT_EQ(again.get("widgetEnabled"), json::value(false));
  EXPECT_EQ(again.length(), 2u);
  EXPECT_FALSE(again.get("missing"));
}

TEST_F(StoreFileTest, UnreadableFilesReadAsEmptyAndAreReplacedOnSave) {
  // Empty, cut off, not JSON, JSON that is not an object, valid JSON followed by other text, and
  // stray bytes. Each must read as an empty store that can still be written.
  const std::string cases[] = {"", "{", "not json", "[1,2]", "\"text\"", "{\"a\":1} trailing", "\x01\xff"};
  for (const auto& text : cases) {
    write("settings.json", text);
    StoreFile s(dir.path() / "settings.json", sealer);
    EXPECT_EQ(s.length(), 0u) << text;
    EXPECT_FALSE(s.has("widgetEnabled")) << text;
    s.set("widgetEnabled", true);
    ASSERT_TRUE(s.save());
    EXPECT_EQ(onDisk("settings.json").at("widgetEnabled"), json::value(true)) << text;
  }
  // A folder where the file should be cannot be read either.
  fs::create_directories(dir.path() / "auth.json");
  StoreFile s(dir.path() / "auth.json", sealer);
  EXPECT_EQ(s.length(), 0u);
  s.set("token", "t");
  // The folder cannot be replaced by a file, so save() has to report the failure through its
  // result.
  EXPECT_FALSE(s.save());
}

TEST_F(StoreFileTest, TokensAreSealedOnDiskAndPlainInMemory) {
  StoreFile auth(dir.path() / "auth.json", sealer);
  auth.set("token", "secret-token-1");
  ASSERT_TRUE(auth.save());
  std::string stored(onDisk("auth.json").at("token").as_string());
  EXPECT_TRUE(TokenSealer::isSealed(stored));
  // Searches the whole text, so a plain copy of the token anywhere in the file would be noticed.
  EXPECT_EQ(read("auth.json").find("secret-token-1"), std::string::npos);
  EXPECT_EQ(StoreFile(dir.path() / "auth.json", sealer).get("token"), json::value("secret-token-1"));

  StoreFile sync(dir.path() / "sync.json", sealer);
  // In this file the token sits one level down, inside "config". Only that member is sealed; the
  // address beside it stays readable.
  sync.set("config", json::object{{"base_url", "http://127.0.0.1:8787"}, {"token", "secret-token-2"}});
  ASSERT_TRUE(sync.save());
  EXPECT_EQ(read("sync.json").find("secret-token-2"), std::string::npos);
  EXPECT_EQ(onDisk("sync.json").at("config").at("base_url"), json::value("http://127.0.0.1:8787"));
  auto config = StoreFile(dir.path() / "sync.json", sealer).get("config");
  EXPECT_EQ(config->at("token"), json::value("secret-token-2"));

  // Other files are not touched.
  StoreFile other(dir.path() / "settings.json", sealer);
  // The same key name in another file stays plain: sealing depends on the file as well as on the
  // key.
  other.set("token", "not-a-session");
  ASSERT_TRUE(other.save());
  EXPECT_EQ(onDisk("settings.json").at("token"), json::value("not-a-session"));
}

TEST_F(StoreFileTest, PlainTokenFromAnOlderBuildIsReadAndSealedOnTheNextWrite) {
  write("auth.json", R"({"token":"plain-token"})");
  StoreFile auth(dir.path() / "auth.json", sealer);
  EXPECT_EQ(auth.get("token"), json::value("plain-token"));
  // Changing an unrelated key is enough, because save() writes the whole file and seals the token
  // on the way.
  auth.set("other", 1);
  ASSERT_TRUE(auth.save());
  std::string stored(onDisk("auth.json").at("token").as_string());
  EXPECT_TRUE(TokenSealer::isSealed(stored));
  EXPECT_EQ(sealer->open(stored), "plain-token");
}

TEST_F(StoreFileTest, ATokenSealedWithAnotherKeyReadsAsAbsent) {
  SealKey otherKey{};
  otherKey[0] = 7;
  TokenSealer other(otherKey);
  write("auth.json", "{\"token\":\"" + other.seal("t") + "\",\"keep\":1}");
  // The text carries the seal marker, but what follows it cannot be opened.
  write("sync.json", "{\"config\":{\"base_url\":\"http://x\",\"token\":\"sealed1:@@@\"}}");
  StoreFile auth(dir.path() / "auth.json", sealer);
  EXPECT_FALSE(auth.has("token"));
  EXPECT_EQ(auth.get("keep"), json::value(1));
  StoreFile sync(dir.path() / "sync.json", sealer);
  // Only the token is dropped; the configuration around it remains, just as "keep" does in the
  // other file.
  EXPECT_FALSE(sync.get("config")->as_object().contains("token"));
}

TEST_F(StoreFileTest, OperationsOnKeys) {
  StoreFile s(dir.path() / "settings.json", sealer);
  s.set("a", 1);
  s.set("b", "two");
  EXPECT_TRUE(s.has("a"));
  EXPECT_EQ(s.keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.values().size(), 2u);
  EXPECT_EQ(s.entries()[1].second, json::value("two"));
  EXPECT_TRUE(s.remove("a"));
  EXPECT_FALSE(s.remove("a"));
  ASSERT_TRUE(s.save());
  // Affects memory only. The file still holds "b" from the save above, and reload() brings it
  // back.
  s.clear();
  EXPECT_EQ(s.length(), 0u);
  s.reload();  // back to what the file holds
  EXPECT_EQ(s.keys(), (std::vector<std::string>{"b"}));
  s.reset();
  EXPECT_EQ(s.length(), 0u);
}

TEST_F(StoreFileTest, FilesAreWrittenWholeWithPrivateModeAndNoLeftovers) {
  // The "nested" folder does not exist yet, so save() has to create it.
  StoreFile s(dir.path() / "nested" / "settings.json", sealer);
  s.set("a", 1);
  ASSERT_TRUE(s.save());
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "nested" / "settings.json").c_str(), &st), 0);
  // The mask keeps only the permission bits; 0600 lets the owner read and write and gives nobody
  // else access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::size_t files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path() / "nested")) ++files;
  EXPECT_EQ(files, 1u);  // no temp file left behind
}

TEST_F(StoreFileTest, StoreNamesCannotLeaveTheFolder) {
  StoreFiles stores(dir.path(), sealer);
  // Covers parent, absolute and nested paths, a missing stem or extension, a second leading dot, a
  // space and the empty name. Each gives null instead of a store.
  for (std::string bad : {"../auth.json", "/etc/passwd.json", "a/b.json", ".json", "auth", "..json", "x y.json", ""})
    EXPECT_EQ(stores.open(bad), nullptr) << bad;
  auto a = stores.open("auth.json");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(stores.open("auth.json"), a);  // one object per file, shared by every caller
}

TEST_F(StoreFileTest, KeyFileIsPrivateAndReused) {
  SealKey k1 = loadOrCreateSealKey(dir.path() / "keys", false);
  // The second call must read back the first key. A new key at each start would make the tokens
  // saved earlier unreadable.
  SealKey k2 = loadOrCreateSealKey(dir.path() / "keys", false);
  EXPECT_EQ(k1, k2);
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "keys" / "token.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(TokenSealer, SealedValuesDifferEachTimeAndDamageIsDetected) {
  SealKey k{};
  TokenSealer s(k);
  std::string a = s.seal("tok"), b = s.seal("tok");
  // Sealing the same text twice gives different results, so equal tokens cannot be recognised by
  // comparing stored values.
  EXPECT_NE(a, b);
  EXPECT_EQ(s.open(a), "tok");
  std::string damaged = a;
  // Picks 'B' when the character is already 'A', so the text is certain to change.
  damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(s.open(damaged), std::nullopt);
  EXPECT_EQ(s.open("sealed1:"), std::nullopt);
  // Text without the marker is returned as it is, which is how a token stored before sealing can
  // still be read.
  EXPECT_EQ(s.open("plain"), "plain");
}

}  // namespace
}  // namespace orvella::host
