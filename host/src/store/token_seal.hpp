#pragma once
// Session tokens on disk are sealed with a per-user key (XSalsa20-Poly1305 secretbox) and Base64-encoded
// behind a prefix, so a sealed value is told from a plain token written by an earlier build.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orvella::host {

using SealKey = std::array<unsigned char, 32>;

class TokenSealer {
 public:
  explicit TokenSealer(SealKey key) : key_(key) {}
  std::string seal(const std::string& plain) const;
  // The plain token: a plain value as it stands, a sealed one opened; nullopt when it cannot be opened
  // (another key, damaged text).
  std::optional<std::string> open(const std::string& stored) const;
  static bool isSealed(const std::string& stored);

 private:
  SealKey key_;
};

// The per-user key: kept in the Secret Service when one answers on the session bus, otherwise in a 0600 key
// file in the store folder. A key file that already exists is always preferred, so tokens sealed while no
// Secret Service ran stay readable once one appears.
SealKey loadOrCreateSealKey(const std::filesystem::path& storeDir, bool trySecretService);

}  // namespace orvella::host
