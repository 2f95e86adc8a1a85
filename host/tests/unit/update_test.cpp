// The updater's parts against real files, real archives and a real HTTP server on 127.0.0.1. The key pair
// and the signatures are made here with libsodium in minisign's format, independently of orvella-release.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <boost/json.hpp>
#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>

#include "bridge/update_operations.hpp"
#include "mini_http_server.hpp"
#include "temp_dir.hpp"
#include "update/package_unpack.hpp"
#include "update/updater.hpp"

namespace orvella::host {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using test::MiniHttpServer;

// The encoded length reported by libsodium includes the terminating NUL, which sodium_bin2base64
// also writes. pop_back removes it, since an embedded NUL would corrupt the texts joined from
// these pieces.
std::string b64(const std::string& s) {
  std::string out(sodium_base64_encoded_len(s.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

// A throwaway signing key with a random 8-byte id. Signatures carry the same id as the public key,
// so a test can tell a wrong id apart from a wrong signature.
struct TestKey {
  std::string id, pk, sk;
  TestKey() {
    EXPECT_GE(sodium_init(), 0);
    id.resize(8);
    pk.resize(crypto_sign_PUBLICKEYBYTES);
    sk.resize(crypto_sign_SECRETKEYBYTES);
    randombytes_buf(id.data(), 8);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pk.data()), reinterpret_cast<unsigned char*>(sk.data()));
  }
  // The built-in form: a minisign public key file, Base64-encoded once more.
  std::string encodedPublicKey() const {
    // The inner payload is 2 + 8 + 32 = 42 bytes: algorithm, id, key. The id written in the
    // comment line is a constant unrelated to the random one in the payload, so a parser that
    // compared the two would reject this key.
    return b64("untrusted comment: minisign public key: 0123456789ABCDEF\n" + b64("Ed" + id + pk) + "\n");
  }
  std::string detached(const std::string& message) const {
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(sk.data()));
    return sig;
  }
  // A .minisig file for `data`, prehashed with BLAKE2b-512 as minisign does by default.
  std::string sign(const std::string& data, const std::string& alg = "ED", const std::string& comment = "timestamp:1\tfile:p") const {
    // BLAKE2b-512 needs the full 64-byte output length; a shorter hash is a different hash, not a
    // prefix of this one.
    std::string hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    // "ED" signs the 64-byte hash, while any other value signs the data itself, which is how the
    // tests make a legacy "Ed" signature that is mathematically valid.
    std::string sig = detached(alg == "ED" ? hash : data);
    // There are two signatures. The first covers the package; the last covers the 64 raw bytes of
    // the first followed by the trusted comment, without its prefix or newline. Editing the
    // comment therefore breaks only the last one.
    return "untrusted comment: signature from minisign secret key\n" + b64(alg + id + sig) + "\ntrusted comment: " +
           comment + "\n" + b64(detached(sig + comment)) + "\n";
  }
};

// The temporary stream is destroyed at the end of the statement, so the data is flushed and closed
// before a caller opens the file. An existing file is truncated, which lets tests reuse one
// package path.
void writeFile(const fs::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary) << s;
}
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Entry {
  std::string path;
  std::string content;       // files
  char type = 'f';           // 'f' file, 'd' folder, 'l' symbolic link (content: target), 'h' hard link
  int mode = 0644;
};

// A gzip-compressed tar archive of `entries`.
std::string makeTar(const std::vector<Entry>& entries) {
  // The compressed archive has to fit in this 1 MiB; libarchive writes straight into it and keeps
  // `used` up to date.
  std::vector<char> buf(1 << 20);
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  archive_write_open_memory(a, buf.data(), buf.size(), &used);
  for (const auto& e : entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.path.c_str());
    archive_entry_set_perm(en, e.mode);
    if (e.type == 'f') {
      archive_entry_set_filetype(en, AE_IFREG);
      // A tar header comes before its data and states the length, so the size must be set before
      // archive_write_header.
      archive_entry_set_size(en, static_cast<la_int64_t>(e.content.size()));
    } else if (e.type == 'd') {
      archive_entry_set_filetype(en, AE_IFDIR);
    } else if (e.type == 'l') {
      archive_entry_set_filetype(en, AE_IFLNK);
      archive_entry_set_symlink(en, e.content.c_str());
    } else {
      // A hard link is a regular-file entry that names another entry as its target; it carries no
      // data of its own.
      archive_entry_set_filetype(en, AE_IFREG);
      archive_entry_set_hardlink(en, e.content.c_str());
    }
    archive_write_header(a, en);
    if (e.type == 'f') archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(en);
  }
  // Closing flushes the gzip stream and the end-of-archive blocks. `used` is final only after
  // this, so the copy below must come later.
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buf.data(), used);
}

// A minimal valid release of five entries. The folder and the program need 0755 because the
// default 0644 has no execute bit, and the script's text contains the version so a test can tell
// which release it is reading.
std::vector<Entry> releaseEntries(const std::string& version) {
  return {{"bin", "", 'd', 0755},
          {"bin/orvella", "#!/bin/sh\necho " + version + "\n", 'f', 0755},
          {"share/icons/orvella.png", "png"},
          {"lib/libextra.so", "so"},
          {"lib/libextra.so.1", "libextra.so", 'l'}};
}

// A per-user install of 0.2.7, as docs/updates.md lays it out.
struct Install {
  // `dir` must stay above `root`, whose initialiser uses it; members are initialised in
  // declaration order.
  test::TempDir dir;
  fs::path root = dir.path() / "orvella";
  Install() {
    fs::create_directories(root / "versions/0.2.7/bin");
    writeFile(root / "versions/0.2.7/bin/orvella", "old");
    fs::permissions(root / "versions/0.2.7/bin/orvella", fs::perms::owner_all);
    // The link target is relative to `root`, and current() returns that stored text unresolved.
    // This is why the tests compare with "versions/0.2.7" rather than a full path.
    fs::create_directory_symlink("versions/0.2.7", root / "current");
  }
  // Requires the `current` link to exist, since the optional is dereferenced without a check.
  PerUserInstall layout() const { return *findPerUserInstall(root / "versions/0.2.7/bin/orvella"); }
  fs::path current() const { return fs::read_symlink(root / "current"); }
  // Lists whatever is in the folder, including temporary names, so leftovers from a failed install
  // show up. Sorting is needed because directory iteration has no defined order.
  std::vector<std::string> versions() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root / "versions")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(Minisign, TheBuiltInKeyFormIsAPublicKeyFileEncodedOnceMore) {
  TestKey key;
  std::string encoded = key.encodedPublicKey();
  // The comment line is 57 bytes, the encoded payload 56 and the last newline 1. That makes 114
  // bytes, and 114 / 3 * 4 = 152.
  EXPECT_EQ(encoded.size(), 152u);
  std::string why;
  auto parsed = minisign::parseEncodedPublicKey(encoded, &why);
  ASSERT_TRUE(parsed) << why;
  EXPECT_EQ(std::string(parsed->key.begin(), parsed->key.end()), key.pk);
  // In order: empty, not Base64, no key line, and a payload of 32 bytes where 42 are needed. Each
  // must also give a reason.
  for (std::string bad : {std::string(""), std::string("not base64!"), b64("one line only\n"),
                          b64("untrusted comment: x\n" + b64("Ed" + std::string(30, 'k')) + "\n")}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(minisign::parseEncodedPublicKey(bad, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(Minisign, OnlyAnUntamperedPackageSignedByTheKeyVerifies) {
  test::TempDir dir;
  TestKey key, other;
  auto pub = *minisign::parseEncodedPublicKey(key.encodedPublicKey(), nullptr);
  std::string data = makeTar(releaseEntries("0.2.8"));
  fs::path package = dir.path() / "p.tar.gz";
  writeFile(package, data);
  std::string good = key.sign(data);
  EXPECT_EQ(minisign::verifyFile(pub, good, package), "");
  EXPECT_EQ(minisign::verifyFile(pub, b64(good), package), "") << "a manifest carries the text Base64-encoded";

  std::string tamperedComment = good;
  // The replacement has the same length, so the file keeps its shape and only the signature over
  // the trusted comment can fail.
  tamperedComment.replace(tamperedComment.find("timestamp:1"), 11, "timestamp:2");
  std::string otherKeySameId = other.sign(data);  // another key that claims this key's id
  {
    // The real key id is used with 64 junk bytes as the signature. A check that only matched ids
    // would accept this.
    std::string sigLine = b64("ED" + key.id + std::string(64, 'x'));
    otherKeySameId = "untrusted comment: x\n" + sigLine + "\ntrusted comment: c\n" + b64(std::string(64, 'y')) + "\n";
  }
  struct Case {
    const char* name;
    std::string signature;
    std::string file;
  } cases[] = {
      {"one byte of the package changed", good, [&] { auto d = data; d[d.size() / 2] ^= 1; return d; }()},
      {"signed by another key", other.sign(data), data},
      {"a forged signature under this key's id", otherKeySameId, data},
      {"the trusted comment changed", tamperedComment, data},
      {"legacy unhashed signature", key.sign(data, "Ed"), data},
      {"not a signature", "untrusted comment: hello\n", data},
      {"empty", "", data},
  };
  // An empty string from verifyFile means success, so each case expects some text. The package is
  // rewritten every time because the first case changes its bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(package, c.file);
    EXPECT_NE(minisign::verifyFile(pub, c.signature, package), "");
  }
}

TEST(ReleaseOffer, OffersOnlyANewerReleaseWithAPackageForThisSystem) {
  // Builds a well-formed manifest with a single platform, so the cases below differ only in
  // version and platform.
  auto manifest = [](const std::string& version, const std::string& platform) {
    return json::serialize(json::object{{"version", version}, {"notes", "n"}, {"pub_date", "2026-01-02T03:04:05Z"},
                                        {"platforms", json::object{{platform, json::object{{"url", "https://x/p"}, {"signature", "s"}}}}}});
  };
  auto offer = offerFromManifest(manifest("0.2.8", "linux-x86_64"), "0.2.7", "linux-x86_64");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->version, "0.2.8");
  EXPECT_EQ(offer->url, "https://x/p");
  EXPECT_EQ(offer->pubDate, "2026-01-02T03:04:05Z");
  // Compared as text, "0.10.0" sorts before "0.9.0" because '1' is less than '9'; the numbers must
  // be compared part by part.
  EXPECT_TRUE(offerFromManifest(manifest("0.10.0", "linux-x86_64"), "0.9.0", "linux-x86_64")) << "not text order";
  EXPECT_FALSE(offerFromManifest(manifest("0.2.7", "linux-x86_64"), "0.2.7", "linux-x86_64"));
  EXPECT_FALSE(offerFromManifest(manifest("0.2.6", "linux-x86_64"), "0.2.7", "linux-x86_64"));
  // A pre-release ranks below the release with the same numbers, so moving from 0.2.8 to
  // 0.2.8-rc.1 would be a downgrade.
  EXPECT_FALSE(offerFromManifest(manifest("0.2.8-rc.1", "linux-x86_64"), "0.2.8", "linux-x86_64"));
  EXPECT_FALSE(offerFromManifest(manifest("0.2.8", "windows-x86_64"), "0.2.7", "linux-x86_64"));
  // A manifest that is valid but has nothing for this system gives no offer; one that is malformed
  // throws. The last two lack platforms altogether or have a URL that is not a string.
  for (std::string bad : {"", "[]", "{\"version\":\"latest\"}", "{\"version\":\"0.3.0\"}",
                          "{\"version\":\"0.3.0\",\"platforms\":{\"linux-x86_64\":{\"url\":1}}}"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(offerFromManifest(bad, "0.2.7", "linux-x86_64"), UpdateError);
  }
  EXPECT_EQ(currentPlatformKey().rfind("linux-", 0), 0u);
}

TEST(PerUserInstall, IsFoundOnlyFromAVersionFolderBesideACurrentLink) {
  Install in;
  auto layout = findPerUserInstall(in.root / "versions/0.2.7/bin/orvella");
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->root, in.root);
  EXPECT_EQ(layout->runningVersion, "0.2.7");
  EXPECT_FALSE(findPerUserInstall("/usr/bin/orvella"));
  EXPECT_FALSE(findPerUserInstall(in.root / "versions/latest/bin/orvella"));
  // The same path that matched above stops matching once the link is gone, so the folder layout
  // alone is not enough.
  fs::remove(in.root / "current");
  EXPECT_FALSE(findPerUserInstall(in.root / "versions/0.2.7/bin/orvella"));
}

TEST(PerUserInstall, InstallsIntoANewFolderAndSwitchesCurrent) {
  Install in;
  // Present so the install has something to prune: 0.2.5 is neither the running version nor the
  // new one.
  fs::create_directories(in.root / "versions/0.2.5");  // an old release, no longer needed
  fs::path package = in.dir.path() / "p.tar.gz";
  writeFile(package, makeTar(releaseEntries("0.2.8")));
  installRelease(in.layout(), "0.2.8", package);
  EXPECT_EQ(in.current(), fs::path("versions/0.2.8"));
  fs::path program = currentProgram(in.root);
  EXPECT_EQ(readFile(program), "#!/bin/sh\necho 0.2.8\n");
  EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
  // Reads through two links, `current` and the library link from the archive, which shows that
  // harmless relative links inside a package are unpacked and still resolve.
  EXPECT_EQ(readFile(in.root / "current/lib/libextra.so.1"), "so");
  EXPECT_EQ(in.versions(), (std::vector<std::string>{"0.2.7", "0.2.8"})) << "the running version stays until the restart";
  EXPECT_EQ(readFile(in.root / "versions/0.2.7/bin/orvella"), "old");
}

TEST(PerUserInstall, AFailedInstallLeavesCurrentAsItWas) {
  // The first five archives include a runnable bin/orvella, so only the named entry can cause the
  // refusal. The cut-short one keeps the first 60 bytes of a good archive, so it starts as gzip
  // and then ends early.
  struct Case {
    const char* name;
    std::string archive;
  } cases[] = {
      {"an entry climbing out with ..", makeTar({{"bin/orvella", "x", 'f', 0755}, {"../../escaped", "x"}})},
      {"an absolute entry", makeTar({{"bin/orvella", "x", 'f', 0755}, {"/tmp/orvella-absolute-escape", "x"}})},
      {"a link pointing outside", makeTar({{"bin/orvella", "x", 'f', 0755}, {"lib/out", "../../../etc", 'l'}})},
      {"an absolute link", makeTar({{"bin/orvella", "x", 'f', 0755}, {"lib/out", "/etc/passwd", 'l'}})},
      {"a hard link", makeTar({{"bin/orvella", "x", 'f', 0755}, {"lib/h", "bin/orvella", 'h'}})},
      {"no program", makeTar({{"share/readme", "x"}})},
      {"a program that cannot run", makeTar({{"bin/orvella", "x", 'f', 0644}})},
      {"not an archive", "just some bytes that are no tar"},
      {"cut short", makeTar(releaseEntries("0.2.8")).substr(0, 60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh install for each case, so one case's leftovers cannot affect the next.
    Install in;
    fs::path package = in.dir.path() / "p.tar.gz";
    writeFile(package, c.archive);
    EXPECT_THROW(installRelease(in.layout(), "0.2.8", package), UpdateError);
    EXPECT_EQ(in.current(), fs::path("versions/0.2.7"));
    EXPECT_EQ(in.versions(), std::vector<std::string>{"0.2.7"}) << "no new or half-unpacked folder is left";
    EXPECT_FALSE(fs::exists(in.dir.path() / "escaped"));
    EXPECT_FALSE(fs::exists("/tmp/orvella-absolute-escape"));
  }
}

TEST(PerUserInstall, BoundsWhatAPackageUnpacksTo) {
  Install in;
  fs::path package = in.dir.path() / "p.tar.gz";
  writeFile(package, makeTar({{"bin/orvella", std::string(4096, 'x'), 'f', 0755}}));
  fs::create_directories(in.dir.path() / "t1");
  // The limits are total bytes, then entries. Here a single 4096-byte file exceeds 1000 bytes
  // while staying under 10 entries; below, five small entries exceed 3 while staying far under 1
  // MiB. Each limit is therefore tripped on its own.
  EXPECT_NE(unpackPackage(package, in.dir.path() / "t1", {1000, 10}), "");
  writeFile(package, makeTar(releaseEntries("0.2.8")));
  fs::create_directories(in.dir.path() / "t2");
  EXPECT_NE(unpackPackage(package, in.dir.path() / "t2", {1 << 20, 3}), "");
}

// The service and its package host in one: the manifest at /api/updates/latest.json, the package at /p.
struct ReleaseServer {
  // Declared before `srv` so that they exist before the server starts and outlive it, as its
  // handler reads them through `this`.
  std::string manifestBody, package;
  int manifestStatus = 200;
  // The fields are read on each request, so a test can change the status, manifest or package
  // between calls. Any path other than the manifest's gets the package.
  MiniHttpServer srv{[this](int fd, const std::string& head) {
    if (head.rfind("GET /api/updates/latest.json", 0) == 0) {
      MiniHttpServer::send(fd, "HTTP/1.1 " + std::to_string(manifestStatus) + " X\r\nContent-Length: " +
                                   std::to_string(manifestBody.size()) + "\r\nConnection: close\r\n\r\n" + manifestBody);
    } else {
      MiniHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(package.size()) +
                                   "\r\nConnection: close\r\n\r\n" + package);
    }
  }};
  void publish(const std::string& version, const std::string& pkg, const std::string& signature) {
    package = pkg;
    // The signature is given as plain minisign text and encoded here. The package URL comes from
    // the running server.
    manifestBody = json::serialize(json::object{
        {"version", version}, {"notes", "Faster"}, {"pub_date", "2026-01-02T03:04:05Z"},
        {"platforms", json::object{{currentPlatformKey(), json::object{{"url", srv.url("/p")}, {"signature", b64(signature)}}}}}});
  }
};

// `key` is the encoded public key, or empty for a build without one. The version and paths must
// match what Install creates.
UpdaterSettings settingsFor(const Install& in, const ReleaseServer& rs, const std::string& key) {
  UpdaterSettings s;
  s.manifestUrl = rs.srv.url("/api/updates/latest.json");
  s.runningVersion = "0.2.7";
  s.platformKey = currentPlatformKey();
  s.publicKey = key;
  s.install = in.layout();
  s.runningProgram = in.root / "versions/0.2.7/bin/orvella";
  return s;
}

TEST(Updater, ChecksDownloadsVerifiesAndInstalls) {
  Install in;
  ReleaseServer rs;
  TestKey key;
  std::string pkg = makeTar(releaseEntries("0.2.8"));
  rs.publish("0.2.8", pkg, key.sign(pkg));
  Updater u(settingsFor(in, rs, key.encodedPublicKey()));
  auto offer = u.check();
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->version, "0.2.8");
  EXPECT_EQ(offer->notes, "Faster");
  // Checking alone changes nothing: a restart would still run the present program. After the
  // install it goes through `current`, so it picks up the new version.
  EXPECT_EQ(u.restartProgram(), in.root / "versions/0.2.7/bin/orvella");
  u.downloadAndInstall();
  EXPECT_EQ(in.current(), fs::path("versions/0.2.8"));
  EXPECT_EQ(u.restartProgram(), in.root / "current/bin/orvella");
  // rfind with position 0 matches only at the start of a name, so this fails for any entry in the
  // root whose name begins with ".download-".
  for (const auto& e : fs::directory_iterator(in.root))
    EXPECT_EQ(e.path().filename().string().rfind(".download-", 0), std::string::npos) << "the download is removed";
}

TEST(Updater, ATamperedPackageIsNeverInstalled) {
  Install in;
  ReleaseServer rs;
  TestKey key;
  std::string pkg = makeTar(releaseEntries("0.2.8"));
  rs.publish("0.2.8", pkg, key.sign(pkg));
  // The manifest keeps the signature made for the 0.2.8 package. The replacement is a complete,
  // installable archive, so the signature check is the only thing that can stop it.
  rs.package = makeTar(releaseEntries("0.2.9"));  // swapped on the way
  Updater u(settingsFor(in, rs, key.encodedPublicKey()));
  ASSERT_TRUE(u.check());
  // Caught by hand rather than with EXPECT_THROW so the message can be checked, which tells a
  // refusal from, say, a download error.
  try {
    u.downloadAndInstall();
    ADD_FAILURE() << "installed";
  } catch (const UpdateError& e) {
    EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
  }
  EXPECT_EQ(in.current(), fs::path("versions/0.2.7"));
  EXPECT_EQ(in.versions(), std::vector<std::string>{"0.2.7"});
  EXPECT_EQ(u.restartProgram(), in.root / "versions/0.2.7/bin/orvella");
}

TEST(Updater, FailuresAreErrorsNotEmptyOffers) {
  Install in;
  ReleaseServer rs;
  TestKey key;
  std::string pkg = makeTar(releaseEntries("0.2.8"));
  rs.publish("0.2.8", pkg, key.sign(pkg));

  // A build made without a key still sees the offer, but refuses the package and says why.
  Updater keyless(settingsFor(in, rs, ""));
  ASSERT_TRUE(keyless.check());
  try {
    keyless.downloadAndInstall();
    ADD_FAILURE() << "installed without a key";
  } catch (const UpdateError& e) {
    EXPECT_NE(std::string(e.what()).find("no update key"), std::string::npos) << e.what();
  }
  EXPECT_EQ(in.current(), fs::path("versions/0.2.7"));

  // A new updater has no offer of its own; the check made through `keyless` does not carry over to
  // it.
  Updater u(settingsFor(in, rs, key.encodedPublicKey()));
  EXPECT_THROW(u.downloadAndInstall(), UpdateError) << "nothing checked, nothing on offer";
  rs.manifestStatus = 404;
  // The server's statusMessage has to reach the error text, so the user sees the reason and not
  // just a failed request.
  rs.manifestBody = R"({"statusCode":404,"statusMessage":"No release has been published yet"})";
  try {
    u.check();
    ADD_FAILURE() << "a 404 is not an answer";
  } catch (const UpdateError& e) {
    EXPECT_NE(std::string(e.what()).find("No release has been published yet"), std::string::npos) << e.what();
  }
  rs.manifestStatus = 200;
  rs.manifestBody = std::string(2 << 20, ' ');
  EXPECT_THROW(u.check(), UpdateError) << "a manifest beyond its size bound";

  // A copy outside a per-user install (a distribution package) is not updated by itself: nothing on offer.
  auto s = settingsFor(in, rs, key.encodedPublicKey());
  s.install.reset();
  // Nothing is expected to listen on port 1, so an attempted request would surface as an error. A
  // plain empty result shows that none was made.
  s.manifestUrl = "http://127.0.0.1:1/never-asked";
  EXPECT_FALSE(Updater(s).check());
}

// Notes the program it is asked to start instead of restarting, which would end the test process.
struct RecordingRestart : RestartPort {
  std::vector<fs::path> programs;
  void restartInto(const fs::path& p) override { programs.push_back(p); }
};

TEST(UpdateCommands, AnswerFromTheWorkerAndRestartIntoTheNewVersion) {
  Install in;
  ReleaseServer rs;
  TestKey key;
  std::string pkg = makeTar(releaseEntries("0.2.8"));
  rs.publish("0.2.8", pkg, key.sign(pkg));
  Updater updater(settingsFor(in, rs, key.encodedPublicKey()));
  RecordingRestart restart;
  CommandTable table;
  {
    // The worker is declared last and in an inner scope, so it is destroyed before the table,
    // updater and restart port that its commands use.
    BackgroundWorker worker;
    addUpdateCommands(table, updater, worker, restart);
    auto call = [&](const std::string& command) {
      // Shared ownership keeps the promise alive until set_value has returned on the answering
      // side, even if the waiting side has already read the result and left.
      auto answer = std::make_shared<std::promise<BridgeAnswer>>();
      handleBridgeMessage(table, nullptr, {"main"}, json::object{{"kind", "invoke"}, {"command", command}},
                          [answer](BridgeAnswer a) { answer->set_value(std::move(a)); });
      // Blocks until the command has answered, so the calls below run strictly in order. Each
      // relies on the one before: the install needs the offer from the check, and the restart
      // needs the switched link.
      return answer->get_future().get();
    };
    auto checked = call("update_check");
    ASSERT_TRUE(checked.ok) << checked.error;
    // The manifest's pub_date becomes pubDate, and the package URL and signature are not passed on
    // to the caller.
    EXPECT_EQ(json::serialize(checked.value), R"({"version":"0.2.8","notes":"Faster","pubDate":"2026-01-02T03:04:05Z"})");
    auto installed = call("update_download_and_install");
    ASSERT_TRUE(installed.ok) << installed.error;
    auto restarted = call("process_restart");
    ASSERT_TRUE(restarted.ok) << restarted.error;
    EXPECT_EQ(restart.programs, std::vector<fs::path>{in.root / "current/bin/orvella"});

    // The body is still the valid manifest, so only the status can make this check fail.
    rs.manifestStatus = 500;
    auto failed = call("update_check");
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.error.find("500"), std::string::npos) << failed.error;
  }
  // The worker is gone by now, so this path has to refuse the command without handing it any work.
  EXPECT_FALSE(table.invoke({"main"}, "update_check", {}).ok) << "the answer-at-once path refuses a waiting command";
}

}  // namespace
}  // namespace orvella::host
