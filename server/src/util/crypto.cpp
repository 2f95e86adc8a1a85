/*
 * Wraps libsodium for random tokens, repeatable ids, digests and password hashes. The functions
 * keep no state of their own and count on init having succeeded first. Random and derived ids both
 * encode 16 bytes, which gives 22 characters.
 */
#include "util/crypto.hpp"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace orvella::crypto {

void init() {
  // A repeated call returns 1, not an error, so only negative results count as failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

std::string randomToken(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  randombytes_buf(buf.data(), buf.size());
  // The encoded length includes a terminating NUL, which the resize removes: 32 bytes need a
  // buffer of 44 and leave 43 characters.
  std::string out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), buf.data(), buf.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::string newId() { return randomToken(16); }

std::string derivedId(std::string_view seed, char kind, std::uint64_t index) {
  unsigned char digest[16];
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof digest);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(seed.data()), seed.size());
  unsigned char tail[9];
  tail[0] = static_cast<unsigned char>(kind);
  // Written lowest byte first by shifting, so the id does not depend on the machine's byte order:
  // index 258 gives 2, 1, then zeros. Changing this layout would change the ids derived for
  // existing seeds.
  for (int i = 0; i < 8; ++i) tail[1 + i] = static_cast<unsigned char>(index >> (8 * i));
  crypto_generichash_update(&state, tail, sizeof tail);
  crypto_generichash_final(&state, digest, sizeof digest);
  std::string out(sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), digest, sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

std::string hashPassword(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  // Each call draws a new salt and stores it in the string with the cost limits. Equal passwords
  // thus give different strings, and only verifyPassword can compare them.
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

bool verifyPassword(std::string_view password, const std::string& hash) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace orvella::crypto
