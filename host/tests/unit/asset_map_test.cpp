/*
 * Runs the embedded-file map from request path to served file, unpacked bytes and content type.
 * One test uses the map generated at build time; another packs a temporary folder at run time and
 * builds the index by hand from the packer's entries, so that packing and reading are checked
 * against each other. The index and the map only point into the packer's result, which therefore
 * has to outlive both.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "assets/asset_map.hpp"
#include "pack.hpp"
#include "temp_dir.hpp"

namespace orvella::host {
namespace generated {
EmbeddedFiles fixtureFiles();  // host/tests/fixtures/ui, packed by orvella-embed at build time
}

namespace {

// The map built into this test binary by the same generator and build step as the real UI map.
TEST(AssetMap, GeneratedMapServesFilesRoutesAndShells) {
  AssetMap map(generated::fixtureFiles());
  EXPECT_EQ(map.size(), 3u);  // the hidden .vite folder is left out
  struct Case {
    const char* request;
    const char* served;  // nullptr: 404
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
      {"/projects/abc", "/index.html"},
      {"/widget", "/index.html"},
      {"/settings/shortcuts", "/settings/shortcuts/index.html"},
      {"/settings/shortcuts/", "/settings/shortcuts/index.html"},
      {"/assets/missing.js", nullptr},
      {"/favicon.ico", nullptr},
      {"/.vite/manifest.json", nullptr},
      {"/assets/../index.html", nullptr},
  };
  for (const auto& c : cases) {
    // A path that names no file falls back to a shell when its last part has no extension, so
    // "/widget" gives "/index.html". With an extension, as in "/favicon.ico", it gives null, so a
    // missing script is not answered with HTML.
    const EmbeddedFile* f = map.resolve(c.request);
    if (!c.served) {
      EXPECT_EQ(f, nullptr) << c.request;
      continue;
    }
    ASSERT_NE(f, nullptr) << c.request;
    EXPECT_STREQ(f->path, c.served) << c.request;
  }
  auto shell = map.read(*map.find("/index.html"));
  ASSERT_TRUE(shell);
  EXPECT_EQ(*shell, "<!doctype html><title>app shell</title>\n");
  EXPECT_EQ(*map.read(*map.find("/assets/app-1a2b.js")), "console.log(\"app\")\n");
}

TEST(AssetMap, PackRoundTripsBytesAndDetectsDamage) {
  test::TempDir dir;
  std::string binary;
  // The step is 7919 % 256 = 239, an odd number, so each run of 256 bytes holds every byte value
  // once, zero included. The same run then repeats, which leaves something to compress.
  for (int i = 0; i < 5000; ++i) binary += static_cast<char>((i * 7919) % 256);
  std::ofstream(dir.path() / "a.bin", std::ios::binary) << binary;
  std::ofstream(dir.path() / "empty.txt") << "";
  auto pack = embed::packDirectory(dir.path());
  ASSERT_EQ(pack.entries.size(), 2u);
  std::vector<EmbeddedFile> index;
  // The index borrows each path through c_str(), so pack.entries must not change or go away while
  // a map uses it.
  for (auto& e : pack.entries) index.push_back({e.path.c_str(), e.offset, e.packedSize, e.size, e.compressed});
  AssetMap map({reinterpret_cast<const unsigned char*>(pack.blob.data()), index.data(), index.size()});
  EXPECT_EQ(map.read(*map.find("/a.bin")), binary);
  EXPECT_EQ(map.read(*map.find("/empty.txt")), "");
  EXPECT_LT(pack.entries[0].packedSize, binary.size());

  std::string damaged = pack.blob;
  // The XOR flips four bits, so the byte is sure to change. Offset and sizes stay as they were,
  // which leaves the content as the only damage.
  damaged[pack.entries[0].offset + 2] ^= 0x5a;
  AssetMap broken({reinterpret_cast<const unsigned char*>(damaged.data()), index.data(), index.size()});
  EXPECT_NE(broken.read(*broken.find("/a.bin")), binary);
}

TEST(AssetMap, ContentTypes) {
  EXPECT_EQ(contentTypeFor("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(contentTypeFor("/assets/x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(contentTypeFor("/assets/x.css"), "text/css; charset=utf-8");
  EXPECT_EQ(contentTypeFor("/_fonts/o.woff2"), "font/woff2");
  EXPECT_EQ(contentTypeFor("/favicon.svg"), "image/svg+xml");
  EXPECT_EQ(contentTypeFor("/blob"), "application/octet-stream");
}

}  // namespace
}  // namespace orvella::host
