#pragma once
// Seals secrets kept at rest (tracker API keys) with the server key: XChaCha20-Poly1305 from libsodium,
// a fresh random nonce per seal. A sealed text cannot be read or altered without the key, and one sealed
// for one context (say, an integration instance's id) does not open in another.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvella::crypto {

class SecretBox {
 public:
  static constexpr std::size_t kKeyBytes = 32;
  using Key = std::array<unsigned char, kKeyBytes>;

  explicit SecretBox(const Key& key);
  // From 64 hexadecimal digits (surrounding white space ignored); throws std::invalid_argument otherwise.
  static SecretBox fromHex(std::string_view hex);
  // The key kept in the file at path, which holds 64 hexadecimal digits. A missing file is created with a
  // new random key, readable by its owner only; several processes starting at once agree on one key.
  // Throws std::runtime_error when the file cannot be read, written or holds no key.
  static SecretBox fromKeyFile(const std::string& path);

  SecretBox(SecretBox&& other) noexcept;
  SecretBox(const SecretBox&) = delete;
  SecretBox& operator=(const SecretBox&) = delete;
  SecretBox& operator=(SecretBox&&) = delete;
  ~SecretBox();

  // "v1." followed by URL-safe base64 of nonce and ciphertext.
  std::string seal(std::string_view plain, std::string_view context = {}) const;
  // The plain text, or nothing when the text was sealed with another key or context, or was altered.
  std::optional<std::string> open(std::string_view sealed, std::string_view context = {}) const;

 private:
  Key key_;
};

}  // namespace orvella::crypto
