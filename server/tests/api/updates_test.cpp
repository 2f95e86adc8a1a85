/*
 * Checks what /api/updates/latest.json answers for different contents of a releases folder. The
 * suite starts its own server, pointed through ORVELLA_RELEASES_DIR at a temporary folder, and
 * each test writes manifest files there before asking through the suite's client. Files appear,
 * change and vanish while that server runs, so the expectations hold only if each answer reflects
 * the folder as it is at that moment.
 */
#include <filesystem>
#include <fstream>

#include "api_fixture.hpp"
#include "util/crypto.hpp"

using namespace orvella::test;
namespace fs = std::filesystem;

namespace {
// `extra` lands after the platforms object and before the closing brace, so it must start with a
// comma. The \n in the signature sits in a raw string and reaches the file as a JSON escape; it
// becomes a real newline only when parsed.
std::string manifest(const std::string& version, const std::string& extra = "") {
  return R"({"version":")" + version + R"(","notes":"Notes of )" + version +
         R"(","pub_date":"2026-03-01T10:00:00Z","platforms":{"linux-x86_64":{"url":"https://dl.example/orvella-)" +
         version + R"(.AppImage","signature":"untrusted comment: sig\nRUQ)" + version + R"("}})" + extra + "}";
}

// One server with a releases folder for the whole suite; each test starts from an empty folder.
class Updates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("orvella-releases-" + orvella::crypto::randomToken(6));
    fs::create_directories(root_ / "releases");
    server_ = new TestServer(std::map<std::string, std::string>{{"ORVELLA_RELEASES_DIR", (root_ / "releases").string()}});
    client_ = new HttpClient(server_->port());
  }
  static void TearDownTestSuite() {
    // The client and server go before the folder they work with.
    delete client_;
    delete server_;
    fs::remove_all(root_);
  }
  void SetUp() override {
    // Needs remove_all because a test may leave a subfolder. A symlink is removed itself, not its
    // target, so outside.json stays until the suite ends.
    for (auto& e : fs::directory_iterator(dir())) fs::remove_all(e.path());
  }
  static fs::path dir() { return root_ / "releases"; }
  static void publish(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // next request.
    std::ofstream(dir() / name) << text;
  }
  static HttpResult latest() { return client_->get("/api/updates/latest.json"); }

  static inline fs::path root_;
  static inline TestServer* server_ = nullptr;
  static inline HttpClient* client_ = nullptr;
};
}  // namespace

TEST_F(Updates, NothingPublishedIs404) {
  auto empty = latest();
  EXPECT_EQ(empty.status, 404);
  EXPECT_FALSE(empty.message().empty());
  // The shared server has no releases folder at all.
  auto unset = client().get("/api/updates/latest.json");
  EXPECT_EQ(unset.status, 404);
  EXPECT_FALSE(unset.message().empty());
}

TEST_F(Updates, ServesTheManifestWithoutASession) {
  // The additional key must not come back: the answer is expected to hold exactly the four fields
  // checked below.
  publish("latest.json", manifest("0.2.8", R"(,"internal":"not for clients")"));
  auto r = latest();
  ASSERT_EQ(r.status, 200) << r.body;
  auto m = obj(r);
  EXPECT_EQ(str(m, "version"), "0.2.8");
  EXPECT_EQ(str(m, "notes"), "Notes of 0.2.8");
  EXPECT_EQ(str(m, "pub_date"), "2026-03-01T10:00:00Z");
  auto& p = m.at("platforms").as_object().at("linux-x86_64").as_object();
  EXPECT_EQ(str(p, "url"), "https://dl.example/orvella-0.2.8.AppImage");
  EXPECT_EQ(str(p, "signature"), "untrusted comment: sig\nRUQ0.2.8");
  EXPECT_FALSE(m.contains("internal"));
  EXPECT_EQ(m.size(), 4u);
}

// Compared as text, 0.9.3 would beat 0.10.0; as numbers, 10 is above 9. A pre-release ranks below
// its own release but above earlier ones: 0.10.1-rc.1 beats 0.10.0, while 0.10.0-rc.2 does not.
// The file names are deliberately not in version order.
TEST_F(Updates, NewestVersionWinsInSemanticOrder) {
  publish("a.json", manifest("0.9.3"));
  publish("b.json", manifest("0.10.0"));
  publish("c.json", manifest("0.10.1-rc.1+build.5"));
  publish("d.json", manifest("0.2.7"));
  EXPECT_EQ(str(obj(latest()), "version"), "0.10.1-rc.1+build.5");
  fs::remove(dir() / "c.json");
  EXPECT_EQ(str(obj(latest()), "version"), "0.10.0");
  publish("e.json", manifest("0.10.0-rc.2"));
  EXPECT_EQ(str(obj(latest()), "version"), "0.10.0");
}

// Apart from the array, every broken file claims some form of version 9, so accepting one would
// push 1.0.0 out of the answer. half.json is cut after 40 characters, inside the notes and past a
// complete version field.
TEST_F(Updates, BrokenManifestsAreSkipped) {
  publish("good.json", manifest("1.0.0"));
  struct Case {
    const char* file;
    std::string text;
  } broken[] = {
      {"half.json", manifest("9.0.0").substr(0, 40)},
      {"vprefix.json", manifest("v9.0.0")},
      {"twoparts.json", manifest("9.0")},
      {"leadingzero.json", manifest("09.0.0")},
      {"nodate.json", R"({"version":"9.0.0","notes":"","platforms":{"x":{"url":"https://a.example/p","signature":"s"}}})"},
      {"baddate.json", R"({"version":"9.0.0","pub_date":"yesterday","platforms":{"x":{"url":"https://a.example/p","signature":"s"}}})"},
      {"noplatforms.json", R"({"version":"9.0.0","pub_date":"2026-03-01T10:00:00Z","platforms":{}})"},
      {"filelink.json", R"({"version":"9.0.0","pub_date":"2026-03-01T10:00:00Z","platforms":{"x":{"url":"file:///etc/passwd","signature":"s"}}})"},
      {"nosignature.json", R"({"version":"9.0.0","pub_date":"2026-03-01T10:00:00Z","platforms":{"x":{"url":"https://a.example/p","signature":""}}})"},
      {"array.json", "[1,2,3]"},
  };
  for (auto& b : broken) publish(b.file, b.text);
  auto r = latest();
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(str(obj(r), "version"), "1.0.0");
}

// Each file that must be ignored has its own version above 0.1.0, so a wrong answer tells how it
// got in: 5.0.0 by the link, 6.0.0 from the subfolder, 7.0.0 by the .txt name.
TEST_F(Updates, NeverReadsOutsideTheFolder) {
  publish("0.1.0.json", manifest("0.1.0"));
  // A manifest outside the folder, reached through a link and through a subfolder.
  std::ofstream(root_ / "outside.json") << manifest("5.0.0");
  fs::create_symlink(root_ / "outside.json", dir() / "linked.json");
  fs::create_directories(dir() / "old");
  std::ofstream(dir() / "old" / "nested.json") << manifest("6.0.0");
  std::ofstream(dir() / "notes.txt") << manifest("7.0.0");
  EXPECT_EQ(str(obj(latest()), "version"), "0.1.0");
}
