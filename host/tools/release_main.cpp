// orvella-release: makes the release signing key pair, and signs a desktop package and writes the
// manifest the service serves from ORVELLA_RELEASES_DIR (docs/updates.md).
//   orvella-release keygen <secret key file> <public key file>
//   orvella-release sign --secret-key <file> --package <file> --version <v> --url <address>
//                        [--platform linux-x86_64] [--notes <text>] [--pub-date <RFC 3339>] --manifest <file>
#include <sodium.h>
#include <sys/stat.h>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "update/minisign.hpp"
#include "update/release_offer.hpp"
#include "util/semver.hpp"

namespace fs = std::filesystem;
namespace ms = orvella::host::minisign;

namespace {

[[noreturn]] void die(const std::string& why) {
  std::cerr << "orvella-release: " << why << "\n";
  std::exit(1);
}

std::string bytes(const unsigned char* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// The loop runs from the last byte to the first, so the bytes 01 02 03 04 05 06 07 08 come out as
// 0807060504030201. The buffer holds 16 hex digits and the closing zero byte.
std::string hexKeyId(const unsigned char* id) {
  char out[17];
  unsigned long long v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | id[i];  // minisign prints the id as a little-endian number
  std::snprintf(out, sizeof out, "%016llX", v);
  return out;
}

// Writes to a ".tmp" neighbour and then renames it over the target, so a failed write leaves an
// earlier file at the target as it was. The inner block closes the stream before the rename. The
// folder must already exist, since nothing here creates it.
void writeFile(const fs::path& p, const std::string& text, bool secret) {
  fs::path tmp = p;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) die("cannot write " + tmp.string());
    // The mode is set while the file is still empty, before the key text goes in, and the rename
    // carries it over to the final name.
    if (secret) ::chmod(tmp.c_str(), 0600);
    out << text;
    // Flushing here makes a write error, such as a full disk, show up before the rename replaces
    // the old file.
    if (!out.flush()) die("cannot write " + tmp.string());
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  if (ec) die("cannot write " + p.string() + ": " + ec.message());
}

// Returns the whole content as one string, so a package being signed is held in memory in full. An
// unreadable file ends the program through die.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) die("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both keys share one layout: the two letters "Ed", 8 id bytes, then the key. For the secret key
// that is 2 + 8 + 64 = 74 bytes, which is the size signPackage insists on, so the two must change
// together. The secret file is written first; if that fails, die stops the run before a public key
// without its partner is published.
int keygen(const fs::path& secretFile, const fs::path& publicFile) {
  if (fs::exists(secretFile)) die(secretFile.string() + " exists; a key is never overwritten");
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES], id[8];
  crypto_sign_keypair(pk, sk);
  // The id is random and not derived from the key. It is stored in both files and copied into each
  // signature, which is how a signature is matched to its key.
  randombytes_buf(id, sizeof id);
  std::string secret = "untrusted comment: orvella release secret key " + hexKeyId(id) + "\n" +
                       ms::toBase64("Ed" + bytes(id, 8) + bytes(sk, sizeof sk)) + "\n";
  sodium_memzero(sk, sizeof sk);
  writeFile(secretFile, secret, true);
  std::string pubFile = "untrusted comment: minisign public key: " + hexKeyId(id) + "\n" +
                        ms::toBase64("Ed" + bytes(id, 8) + bytes(pk, sizeof pk)) + "\n";
  // The public key is encoded twice: the key line inside the two-line text is Base64 already, and
  // the whole text is encoded again so that it fits on a single line.
  writeFile(publicFile, ms::toBase64(pubFile) + "\n", false);
  std::cout << "public key (ORVELLA_UPDATE_PUBLIC_KEY): " << ms::toBase64(pubFile) << "\n";
  return 0;
}

// Returns the four-line minisign text: an untrusted comment, the signature over the package's
// hash, the trusted comment, and a second signature that covers the first one together with the
// trusted comment.
std::string signPackage(const fs::path& secretFile, const fs::path& package) {
  std::string text = readFile(secretFile);
  auto nl = text.find('\n');
  // Drops the comment line. A file without a newline gives an empty line here, which then fails
  // the size check below.
  std::string line = nl == std::string::npos ? "" : text.substr(nl + 1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  auto raw = ms::fromBase64(line);
  // The size comes first, so the reads at offsets 2 and 10 below stay within the decoded bytes.
  if (!raw || raw->size() != 2 + 8 + crypto_sign_SECRETKEYBYTES || raw->compare(0, 2, "Ed") != 0)
    die(secretFile.string() + " is not a release secret key");
  const std::string id = raw->substr(2, 8);
  // Points into the buffer of raw, so raw must stay unchanged until both signatures are made; it
  // is wiped only after the second.
  const auto* sk = reinterpret_cast<const unsigned char*>(raw->data() + 10);

  std::string data = readFile(package);
  unsigned char hash[crypto_generichash_BYTES_MAX];
  // The signature is made over this 64-byte BLAKE2b hash, not over the package itself. The "ED"
  // tag in the result says so to the verifier, while the plain "Ed" tag marks the key.
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, hash, sizeof hash, sk);
  std::string trusted = "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + package.filename().string();
  // The comment has to be printed below exactly as it is signed here; one changed character would
  // break the second signature.
  std::string signedComment = bytes(sig, sizeof sig) + trusted;
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(signedComment.data()),
                       signedComment.size(), sk);
  sodium_memzero(raw->data(), raw->size());
  return "untrusted comment: signature from orvella release secret key\n" + ms::toBase64("ED" + id + bytes(sig, sizeof sig)) +
         "\ntrusted comment: " + trusted + "\n" + ms::toBase64(bytes(global, sizeof global)) + "\n";
}

std::string nowRfc3339() {
  std::time_t t = std::time(nullptr);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
  return out;
}

// Options are read as name and value pairs from argv[2] on, over the defaults for platform and
// notes. A repeated name keeps its last value. A last name without a value is not stored, so a
// required one is then reported as missing.
int sign(int argc, char** argv) {
  std::map<std::string, std::string> opt{{"--platform", orvella::host::currentPlatformKey()}, {"--notes", ""}};
  for (int i = 2; i + 1 < argc; i += 2) opt[argv[i]] = argv[i + 1];
  for (const char* need : {"--secret-key", "--package", "--version", "--url", "--manifest"})
    if (!opt.contains(need)) die(std::string("sign needs ") + need);
  // Checked before anything is signed, so a bad version leaves no files behind.
  if (!orvella::semver::parseSemVer(opt["--version"])) die("--version must be a semantic version such as 1.4.0");
  std::string minisig = signPackage(opt["--secret-key"], opt["--package"]);
  writeFile(fs::path(opt["--package"] + ".minisig"), minisig, false);
  // The manifest names one platform and replaces any file already at that path. Its signature
  // field holds the whole minisig text in Base64, not just the signature line. It is written last,
  // after the .minisig file is in place.
  boost::json::object manifest{
      {"version", opt["--version"]},
      {"notes", opt["--notes"]},
      {"pub_date", opt.contains("--pub-date") ? opt["--pub-date"] : nowRfc3339()},
      {"platforms", boost::json::object{{opt["--platform"], boost::json::object{{"url", opt["--url"]},
                                                                                {"signature", ms::toBase64(minisig)}}}}}};
  writeFile(opt["--manifest"], boost::json::serialize(manifest) + "\n", false);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // libsodium has to be initialised before any of its other calls. It returns 1 when that was done
  // already, so only a negative result is a failure.
  if (sodium_init() < 0) die("libsodium could not start");
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "keygen" && argc == 4) return keygen(argv[2], argv[3]);
  if (cmd == "sign") return sign(argc, argv);
  std::cerr << "usage: orvella-release keygen <secret key file> <public key file>\n"
               "       orvella-release sign --secret-key <file> --package <file> --version <v> --url <address>\n"
               "                            [--platform <key>] [--notes <text>] [--pub-date <RFC 3339>] --manifest <file>\n";
  return 2;
}
