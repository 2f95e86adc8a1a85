/*
 * Encrypts session tokens with libsodium's secretbox and finds or makes the key for it. `seal`
 * yields a prefix followed by the base64 of nonce, MAC and ciphertext, and `open` reverses that.
 * `loadOrCreateSealKey` looks for the key in a file in the store folder, then in the secret
 * service, and otherwise makes one. It also initialises libsodium, so it belongs before any
 * sealing.
 */
#include "store/token_seal.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace orvella::host {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "sealed1:";
constexpr const char* kKeyFile = "token.key";

std::string toBase64(const unsigned char* data, std::size_t n) {
  // The encoded length counts a closing NUL, which the resize below cuts off.
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::optional<std::vector<unsigned char>> fromBase64(std::string_view text) {
  if (text.empty()) return std::vector<unsigned char>{};
  std::vector<unsigned char> out(text.size());
  std::size_t n = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &n, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(n);
  return out;
}

// Drops the line end that `writeKeyFile` adds, which the decoder would reject. Text that decodes
// to a length other than a key's gives nullopt.
std::optional<SealKey> keyFromText(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  auto bytes = fromBase64(text);
  if (!bytes || bytes->size() != SealKey{}.size()) return std::nullopt;
  SealKey k;
  std::copy(bytes->begin(), bytes->end(), k.begin());
  return k;
}

const SecretSchema* keySchema() {
  // Static because the pointer to it is handed out; the empty entry ends the attribute list.
  static const SecretSchema schema = {
      "com.ardentwerk.orvella.TokenKey", SECRET_SCHEMA_NONE, {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {}}};
  return &schema;
}

std::optional<SealKey> readKeyFile(const fs::path& p) {
  std::ifstream in(p);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return keyFromText(text);
}

// Created with 0600 from the start (never world-readable, not even for a moment) and never overwritten.
bool writeKeyFile(const fs::path& p, const SealKey& key) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text = toBase64(key.data(), key.size()) + "\n";
  // A short write counts as failure and the file is removed: a partial key would not read back,
  // and O_EXCL would keep a good one from being created later.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) ::unlink(p.c_str());
  return ok;
}

}  // namespace

std::string TokenSealer::seal(const std::string& plain) const {
  // Nonce and MAC take 24 + 16 bytes, so a 40-byte token needs 80 bytes, which is 108 base64
  // characters and 116 with the prefix.
  std::vector<unsigned char> buf(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  // secretbox needs a new nonce for each message under one key, so sealing the same token twice
  // gives different text.
  randombytes_buf(buf.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(buf.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), buf.data(), key_.data());
  return std::string(kPrefix) + toBase64(buf.data(), buf.size());
}

bool TokenSealer::isSealed(const std::string& stored) { return stored.starts_with(kPrefix); }

std::optional<std::string> TokenSealer::open(const std::string& stored) const {
  // Text without the prefix is taken as a plain token and returned unchanged.
  if (!isSealed(stored)) return stored;
  auto bytes = fromBase64(std::string_view(stored).substr(kPrefix.size()));
  // Checking the length first also keeps the two subtractions below from wrapping around.
  if (!bytes || bytes->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  std::size_t cipherLen = bytes->size() - crypto_secretbox_NONCEBYTES;
  std::string plain(cipherLen - crypto_secretbox_MACBYTES, '\0');
  // Fails when the key is a different one or the data has changed, as the MAC then does not match.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 bytes->data() + crypto_secretbox_NONCEBYTES, cipherLen, bytes->data(),
                                 key_.data()) != 0)
    return std::nullopt;
  return plain;
}

SealKey loadOrCreateSealKey(const fs::path& storeDir, bool trySecretService) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  fs::path keyFile = storeDir / kKeyFile;
  // The file comes first, so a key once written there stays in use even if the secret service
  // becomes available later.
  if (auto k = readKeyFile(keyFile)) return *k;

  // Without a session bus libsecret would try to start one of its own; only ask when a bus is there.
  if (trySecretService && std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    GError* err = nullptr;
    gchar* found = secret_password_lookup_sync(keySchema(), nullptr, &err, "purpose", "token-seal", nullptr);
    if (!err && found) {
      auto k = keyFromText(found);
      secret_password_free(found);
      if (k) return *k;
    }
    // No error with nothing found means the service works but holds no key yet; an error means
    // going on to the key file.
    bool serviceAnswered = !err;
    if (err) g_error_free(err);
    if (serviceAnswered) {
      SealKey k;
      randombytes_buf(k.data(), k.size());
      std::string text = toBase64(k.data(), k.size());
      // The key is returned only once it is stored; if storing fails, another one is made for the
      // file below.
      if (secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, "Orvella session token key",
                                     text.c_str(), nullptr, &err, "purpose", "token-seal", nullptr))
        return k;
      if (err) g_error_free(err);
    }
  }

  SealKey k;
  randombytes_buf(k.data(), k.size());
  std::error_code ec;
  fs::create_directories(storeDir, ec);
  if (!writeKeyFile(keyFile, k)) {
    // Another process may have won the race; its key is the one to use.
    if (auto other = readKeyFile(keyFile)) return *other;
  }
  return k;
}

}  // namespace orvella::host
