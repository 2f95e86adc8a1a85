/*
 * Reads minisign public keys and checks a file against a minisign signature, using libsodium. Keys
 * and signatures pass through the same helpers: fromBase64 undoes each encoding layer, and lines()
 * splits the text into views that the format checks index by position. verifyFile then hashes the
 * file in blocks and checks two signatures, one over the hash and one that ties the trusted
 * comment to the first.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace orvella::host::minisign {

namespace {

std::string_view trimLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The results are views into text, which must outlive them. Blank lines at the end are dropped but
// inner ones are kept, as the callers count positions: "a\r\n\nb\n\n" gives "a", "" and "b".
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    out.push_back(trimLineEnd(text.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

bool initSodium() {
  // sodium_init returns 1 when it was already initialised, so only a negative result is a failure.
  // The static runs it once, even with several threads.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

}  // namespace

std::string toBase64(std::string_view bytes) {
  // The computed length includes a terminating zero: 42 bytes need 56 characters, so 57 are
  // reserved.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
  // Room for the largest possible result, rounded up: 56 characters reserve 45 bytes, of which a
  // 42-byte key line uses 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder reports success even if it stopped at a foreign character,
  // so the end must also be compared. No characters are skipped, which is why callers trim line
  // ends first.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::optional<PublicKey> parseKeyLine(std::string_view line, std::string* why) {
  auto raw = fromBase64(trimLineEnd(line));
  // The 42 bytes are the mark "Ed" at 0, the key id at 2 and the key at 10.
  if (!raw || raw->size() != 2 + 8 + 32 || raw->compare(0, 2, "Ed") != 0) {
    if (why) *why = "not a minisign Ed25519 public key";
    return std::nullopt;
  }
  PublicKey k;
  std::copy_n(raw->begin() + 2, 8, k.keyId.begin());
  std::copy_n(raw->begin() + 10, 32, k.key.begin());
  return k;
}

std::optional<PublicKey> parseEncodedPublicKey(std::string_view encoded, std::string* why) {
  auto file = fromBase64(trimLineEnd(encoded));
  if (!file) {
    if (why) *why = "the update key is not Base64";
    return std::nullopt;
  }
  auto l = lines(*file);
  // The outer Base64 layer has been removed here; the second line is still Base64 and is decoded
  // by parseKeyLine.
  if (l.size() != 2 || !l[0].starts_with("untrusted comment:")) {
    if (why) *why = "the update key is not a minisign public key file";
    return std::nullopt;
  }
  return parseKeyLine(l[1], why);
}

std::string verifyFile(const PublicKey& key, std::string_view signature, const std::filesystem::path& path) {
  if (!initSodium()) return "the signature library could not start";
  std::string decoded;
  if (!signature.starts_with("untrusted comment:")) {
    auto d = fromBase64(trimLineEnd(signature));
    if (!d) return "the signature is neither minisign text nor Base64 of it";
    decoded = std::move(*d);
    // signature now points into decoded, which therefore lives until the function returns, as do
    // the views in l.
    signature = decoded;
  }
  auto l = lines(signature);
  if (l.size() != 4 || !l[0].starts_with("untrusted comment:") || !l[2].starts_with("trusted comment: "))
    return "the signature is not in minisign's format";
  auto sig = fromBase64(l[1]);
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES) return "the signature line is malformed";
  if (sig->compare(0, 2, "ED") != 0) return "only prehashed (ED) minisign signatures are accepted";
  // The id only tells which key was used and allows a clearer message; the proof is the signature
  // check below.
  if (!std::equal(key.keyId.begin(), key.keyId.end(), reinterpret_cast<const unsigned char*>(sig->data() + 2)))
    return "the package was signed with another key";
  auto global = fromBase64(l[3]);
  if (!global || global->size() != crypto_sign_BYTES) return "the trusted comment's signature is malformed";

  std::ifstream in(path, std::ios::binary);
  if (!in) return "the package cannot be read";
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buf(1 << 16);
  // The last read usually comes up short and ends the loop, but its bytes still count. A file of
  // 100000 bytes is hashed as 65536 and then 34464.
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    if (in.gcount() > 0)
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()),
                                static_cast<unsigned long long>(in.gcount()));
  }
  // Reaching the end also sets the fail state, so only bad() tells a real read error apart.
  if (in.bad()) return "the package cannot be read";
  unsigned char hash[crypto_generichash_BYTES_MAX];
  crypto_generichash_final(&state, hash, sizeof hash);

  const auto* sigBytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  if (crypto_sign_verify_detached(sigBytes, hash, sizeof hash, key.key.data()) != 0)
    return "the package's signature does not verify";
  // The global signature covers the 64 signature bytes followed by the comment text without its
  // 17-character prefix. This keeps a comment from being altered or moved to another signature.
  std::string trusted = std::string(sig->data() + 10, crypto_sign_BYTES) + std::string(l[2].substr(17));
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(trusted.data()), trusted.size(),
                                  key.key.data()) != 0)
    return "the signature's trusted comment does not verify";
  return {};
}

}  // namespace orvella::host::minisign
