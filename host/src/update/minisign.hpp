#pragma once
// minisign signatures (Ed25519 over the file's BLAKE2b-512 hash) and the public key form the updater is
// built with: a minisign public key file (comment line and key line) encoded once more in Base64.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvella::host::minisign {

struct PublicKey {
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, 32> key{};
};

// The 152-character built-in form; nullopt (and `why`) when it is not a minisign Ed25519 public key.
std::optional<PublicKey> parseEncodedPublicKey(std::string_view encoded, std::string* why);
// The key line of a public key file alone (Base64 of "Ed", key id and key).
std::optional<PublicKey> parseKeyLine(std::string_view line, std::string* why);

// Checks `signature` (the .minisig text, or that text encoded once more in Base64, as release manifests
// carry it) for the file at `path`. Empty on success, otherwise why it does not verify. Only prehashed
// signatures ("ED") are accepted, and the trusted comment's global signature must verify too.
std::string verifyFile(const PublicKey& key, std::string_view signature, const std::filesystem::path& path);

// Base64 (standard alphabet, padded) both ways; nullopt for text that is not Base64.
std::string toBase64(std::string_view bytes);
std::optional<std::string> fromBase64(std::string_view text);

}  // namespace orvella::host::minisign
