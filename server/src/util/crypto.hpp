#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvella::crypto {

// Must run once before any other call (libsodium's init).
void init();

// URL-safe base64 of `bytes` random bytes, no padding.
std::string randomToken(std::size_t bytes = 32);
// Record ids: 128 random bits, URL-safe text.
std::string newId();
// An id of the same shape made from a seed, a kind and an index: the same three give the same id, so a
// batch of records can be found again from the seed alone (an import's entries, after a crash).
std::string derivedId(std::string_view seed, char kind, std::uint64_t index);
// Hex SHA-256; how session and reset tokens are stored.
std::string sha256Hex(std::string_view data);

// Argon2id in libsodium's self-describing string form.
std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, const std::string& hash);

}  // namespace orvella::crypto
