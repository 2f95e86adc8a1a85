/*
 * Checks and normalises text typed by users, with plain functions that keep no state and report
 * failure by returning false.
 */
#include "domain/validation.hpp"

#include <cctype>

namespace orvella::domain {

std::string trim(std::string_view s) {
  // The casts to unsigned char matter: isspace is undefined for negative values, which bytes of
  // non-ASCII text can be.
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

bool isValidEmail(std::string_view email) {
  if (email.empty() || email.size() > 254) return false;
  auto at = email.find('@');
  if (at == 0 || at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) return false;
  for (unsigned char ch : email)
    if (std::isspace(ch) || std::iscntrl(ch) || ch == '<' || ch == '>' || ch == ',' || ch == ';' || ch == '"')
      return false;
  auto domain = email.substr(at + 1);
  auto dot = domain.rfind('.');
  // The last dot needs text on both sides: "localhost", ".com" and "example." all fail as domains.
  return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size() && domain.find("..") == std::string_view::npos;
}

std::string emailKey(std::string_view email) {
  std::string k = trim(email);
  for (auto& ch : k) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return k;
}

std::size_t utf8Length(std::string_view s) {
  std::size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, of which only
  // C3 counts, giving 1. A combining mark counts separately from its letter.
  for (unsigned char ch : s) n += (ch & 0xC0) != 0x80;
  return n;
}

bool isValidSlug(std::string_view slug) {
  if (slug.empty() || slug.size() > 64) return false;
  for (char ch : slug)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-')) return false;
  return true;
}

bool isValidCurrency(std::string_view code) { return code == "CZK" || code == "USD" || code == "EUR"; }

}  // namespace orvella::domain
