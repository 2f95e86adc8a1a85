/*
 * Seals short secrets and opens them again, checking that the key, the context string and the
 * exact sealed text must all match. A failed open is expected to return nullopt, whereas a
 * malformed key throws while the box is being built. The key file test works on a real temporary
 * directory, because permissions and leftover files are part of what it checks.
 */
#include "util/secret_box.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "util/crypto.hpp"

using orvella::crypto::SecretBox;

namespace {

// The SHA-256 of a random token gives 64 hex digits, the length fromHex needs, so each call yields
// a box with a different key.
SecretBox randomBox() {
  orvella::crypto::init();
  return SecretBox::fromHex(orvella::crypto::sha256Hex(orvella::crypto::randomToken()));
}

std::filesystem::path freshDir() {
  orvella::crypto::init();
  auto dir = std::filesystem::temp_directory_path() / ("orvella-secret-" + orvella::crypto::randomToken(6));
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

TEST(SecretBox, OpensWhatItSealedAndNothingElse) {
  auto box = randomBox();
  for (std::string plain : {"", "3f9c0e7a1b2d4c5e6f708192a3b4c5d6e7f80912", "ключ 🔑 with spaces"}) {
    auto sealed = box.seal(plain, "instance-1");
    // Every string contains the empty one at position 0, so this search would fail for the empty
    // secret.
    if (!plain.empty()) {
      EXPECT_EQ(sealed.find(plain), std::string::npos);
    }
    EXPECT_EQ(box.open(sealed, "instance-1"), plain);
    // The same key sealed for another instance, or without one, does not open.
    EXPECT_EQ(box.open(sealed, "instance-2"), std::nullopt);
    EXPECT_EQ(box.open(sealed), std::nullopt);
  }
  // A fresh nonce each time: the same secret never seals to the same text.
  EXPECT_NE(box.seal("same"), box.seal("same"));
}

TEST(SecretBox, AnotherKeyOpensNothing) {
  auto sealed = randomBox().seal("api-key");
  EXPECT_EQ(randomBox().open(sealed), std::nullopt);
}

TEST(SecretBox, AlteredTextOpensNothing) {
  auto box = randomBox();
  auto sealed = box.seal("3f9c0e7a1b2d4c5e6f708192a3b4c5d6e7f80912");
  auto flipped = sealed;
  auto& c = flipped[flipped.size() / 2];
  // Swapping to 'B' only when the character is already 'A' guarantees a real change.
  c = c == 'A' ? 'B' : 'A';
  for (const std::string& altered : {flipped, sealed.substr(0, sealed.size() - 4), sealed.substr(3), std::string("v1."),
                                     std::string(), "v2." + sealed.substr(3), sealed + "AAAA"}) {
    EXPECT_EQ(box.open(altered), std::nullopt) << altered;
  }
}

TEST(SecretBox, KeyFileIsCreatedPrivateOnceAndReadBack) {
  auto dir = freshDir();
  auto path = (dir / "secret.key").string();
  std::string sealed;
  {
    // This box goes out of scope before the file is read again, so the later open depends on the
    // key stored on disk.
    auto box = SecretBox::fromKeyFile(path);
    sealed = box.seal("api-key");
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(SecretBox::fromKeyFile(path).open(sealed), "api-key");
  // Only the key file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

  std::string hex;
  // Extraction stops at whitespace, so a line ending after the digits does not reach fromHex.
  std::ifstream(path) >> hex;
  EXPECT_EQ(SecretBox::fromHex(hex).open(sealed), "api-key");
  std::filesystem::remove_all(dir);
}

TEST(SecretBox, RefusesMalformedKeys) {
  EXPECT_THROW(SecretBox::fromHex("abcd"), std::invalid_argument);
  EXPECT_THROW(SecretBox::fromHex(std::string(64, 'g')), std::invalid_argument);
  auto dir = freshDir();
  auto path = (dir / "secret.key").string();
  std::ofstream(path) << "not a key\n";
  // invalid_argument is not a runtime_error, so letting the one from fromHex escape here would
  // fail the test.
  EXPECT_THROW(SecretBox::fromKeyFile(path), std::runtime_error);
  std::filesystem::remove_all(dir);
}
