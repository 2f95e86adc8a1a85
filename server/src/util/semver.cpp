/*
 * Parses version text into a SemVer and orders two of them. parseSemVer cuts the text from the
 * right, first the build part, then the pre-release, until the three core numbers remain, and one
 * malformed piece fails the whole parse. compareSemVer leans on that strictness: its ordering of
 * numeric identifiers holds only when they have no leading zeros.
 */
#include "util/semver.hpp"

#include <charconv>

namespace orvella::semver {

namespace {
bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

// A lone "0" passes but "01" does not; a number too large for unsigned long long makes from_chars
// report an error and is refused as well.
std::optional<unsigned long long> numericPart(std::string_view s) {
  if (!isDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return n;
}

// Keeps empty pieces: "1..2" gives "1", "" and "2", and the callers' check of each piece then
// rejects the text.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (true) {
    auto j = s.find(sep, i);
    out.push_back(s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return out;
}

bool isIdentifier(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '-')) return false;
  return true;
}

}  // namespace

std::optional<SemVer> parseSemVer(std::string_view text) {
  // Has to come before the search for a dash, since the build part may hold dashes itself:
  // "1.0.0+a-b" has no pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.'))
      if (!isIdentifier(part)) return std::nullopt;
    text = text.substr(0, plus);
  }
  SemVer v;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      if (!isIdentifier(part) || (isDigits(part) && part.size() > 1 && part[0] == '0')) return std::nullopt;
      v.preRelease.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = numericPart(core[0]), minor = numericPart(core[1]), patch = numericPart(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int compareSemVer(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.preRelease.empty() || b.preRelease.empty()) {
    if (a.preRelease.empty() == b.preRelease.empty()) return 0;
    return a.preRelease.empty() ? 1 : -1;
  }
  for (std::size_t i = 0; i < a.preRelease.size() && i < b.preRelease.size(); ++i) {
    const auto &x = a.preRelease[i], &y = b.preRelease[i];
    bool xn = isDigits(x), yn = isDigits(y);
    // Compared as text, so no identifier is too long to handle: "9" sorts before "10" by length,
    // "10" before "11" by characters.
    if (xn && yn) {
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;  // no leading zeros: longer is larger
      if (x != y) return x < y ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
    } else if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  // The shared identifiers are equal here, so the shorter list comes first: "1.0.0-rc" before
  // "1.0.0-rc.1".
  if (a.preRelease.size() == b.preRelease.size()) return 0;
  return a.preRelease.size() < b.preRelease.size() ? -1 : 1;
}

}  // namespace orvella::semver
