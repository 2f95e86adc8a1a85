/*
 * Encrypts texts under a 32-byte key into printable strings, and back. The key arrives as
 * hexadecimal digits, directly or from a file that is created on first use, and fromHex checks it
 * in both cases. seal and open mirror each other: a version prefix, then base64 of nonce,
 * ciphertext and tag. The context is authenticated but not stored, so the caller must supply the
 * same one again to open a text.
 */
#include "util/secret_box.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace orvella::crypto {

namespace {

constexpr std::string_view kVersion = "v1.";
constexpr auto kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr auto kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string toHex(const SecretBox::Key& key) {
  std::string hex(key.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), key.data(), key.size());
  hex.pop_back();
  return hex;
}

std::string systemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Written whole under a temporary name, then linked into place: link() fails if another process got
// there first, so every process ends up reading the one key that won.
void createKeyFile(const std::string& path) {
  SecretBox::Key key;
  randombytes_buf(key.data(), key.size());
  auto text = toHex(key) + "\n";
  sodium_memzero(key.data(), key.size());
  // The process id and a random number keep the temporary names of concurrent starters apart. The
  // file sits beside path because a hard link cannot cross file systems.
  auto tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(randombytes_random());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(systemError("cannot create the key file", tmp));
  // fsync comes before the link, so the final name is not given to a key that has yet to be
  // flushed.
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  sodium_memzero(text.data(), text.size());
  if (!written) {
    ::unlink(tmp.c_str());
    throw std::runtime_error(systemError("cannot write the key file", tmp));
  }
  int linked = ::link(tmp.c_str(), path.c_str());
  // unlink may overwrite errno, so the value from link is saved first. EEXIST counts as success:
  // another process's key is in place, and fromKeyFile goes on to read that one.
  int linkErrno = errno;
  ::unlink(tmp.c_str());
  if (linked != 0 && linkErrno != EEXIST) {
    errno = linkErrno;
    throw std::runtime_error(systemError("cannot create the key file", path));
  }
}

}  // namespace

SecretBox::SecretBox(const Key& key) : key_(key) {}

// The source is wiped, so after a move the new box holds the key and the old one must no longer
// seal or open.
SecretBox::SecretBox(SecretBox&& other) noexcept : key_(other.key_) {
  sodium_memzero(other.key_.data(), other.key_.size());
}

SecretBox::~SecretBox() { sodium_memzero(key_.data(), key_.size()); }

SecretBox SecretBox::fromHex(std::string_view hex) {
  while (!hex.empty() && std::isspace(static_cast<unsigned char>(hex.front()))) hex.remove_prefix(1);
  while (!hex.empty() && std::isspace(static_cast<unsigned char>(hex.back()))) hex.remove_suffix(1);
  Key key;
  std::size_t length = 0;
  const char* end = nullptr;
  // Since end is passed, sodium_hex2bin stops at a non-hexadecimal character without failing, so
  // the decoded length has to be checked too: 62 digits followed by "zz" would give 31 bytes.
  if (hex.size() != kKeyBytes * 2 ||
      sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, &end) != 0 ||
      length != kKeyBytes)
    throw std::invalid_argument("the server key must be 64 hexadecimal digits");
  SecretBox box(key);
  sodium_memzero(key.data(), key.size());
  return box;
}

SecretBox SecretBox::fromKeyFile(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) createKeyFile(path);
  // The file is read back even when it was just created, since the key that won may be another
  // process's.
  std::ifstream in(path);
  if (!in) throw std::runtime_error(systemError("cannot read the key file", path));
  std::stringstream text;
  text << in.rdbuf();
  auto content = text.str();
  try {
    auto box = fromHex(content);
    sodium_memzero(content.data(), content.size());
    return box;
  } catch (const std::invalid_argument&) {
    sodium_memzero(content.data(), content.size());
    throw std::runtime_error("the key file " + path + " does not hold 64 hexadecimal digits");
  }
}

std::string SecretBox::seal(std::string_view plain, std::string_view context) const {
  // Room for a 24-byte nonce, the ciphertext (as long as the plain text) and a 16-byte tag. An
  // empty text thus gives 40 bytes, which are 54 base64 characters, or 57 with the prefix.
  std::vector<unsigned char> out(kNonceBytes + plain.size() + kTagBytes);
  randombytes_buf(out.data(), kNonceBytes);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kNonceBytes, &written, bytes(plain), plain.size(),
                                             bytes(context), context.size(), nullptr, out.data(), key_.data());
  std::string text(sodium_base64_ENCODED_LEN(out.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(text.data(), text.size(), out.data(), out.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The encoded length includes a terminating zero, which is cut off here.
  text.resize(std::strlen(text.c_str()));
  return std::string(kVersion) + text;
}

std::optional<std::string> SecretBox::open(std::string_view sealed, std::string_view context) const {
  if (!sealed.starts_with(kVersion)) return std::nullopt;
  sealed.remove_prefix(kVersion.size());
  if (sealed.empty()) return std::nullopt;
  // Base64 decodes to fewer bytes than it has characters, so this is enough room.
  std::vector<unsigned char> raw(sealed.size());
  std::size_t length = 0;
  if (sodium_base642bin(raw.data(), raw.size(), sealed.data(), sealed.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      length < kNonceBytes + kTagBytes)
    return std::nullopt;
  // The length check above keeps this subtraction from wrapping around; exactly 40 bytes stand for
  // an empty text.
  std::string plain(length - kNonceBytes - kTagBytes, '\0');
  unsigned long long plainLength = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr,
                                                 raw.data() + kNonceBytes, length - kNonceBytes, bytes(context),
                                                 context.size(), raw.data(), key_.data()) != 0)
    return std::nullopt;
  plain.resize(plainLength);
  return plain;
}

}  // namespace orvella::crypto
