/*
 * Parses a shortcut written as text into a set of modifiers and one normalised key, so that
 * different spellings can be compared. parseCombination splits at each plus sign, trims and
 * lower-cases the parts, and sorts them into modifiers and key; sameCombination compares two
 * results.
 */
#include "bridge/shortcut_combination.hpp"

#include <algorithm>
#include <cctype>

namespace orvella::host {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::optional<Modifier> modifierOf(const std::string& word) {
  if (word == "shift") return Modifier::Shift;
  if (word == "control" || word == "ctrl") return Modifier::Ctrl;
  if (word == "alt" || word == "option" || word == "opt") return Modifier::Alt;
  if (word == "cmd" || word == "command" || word == "super" || word == "meta" || word == "win") return Modifier::Meta;
  return std::nullopt;
}

}  // namespace

std::optional<Combination> parseCombination(const std::string& text) {
  Combination c;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t plus = text.find('+', start);
    std::string part = trim(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    start = plus == std::string::npos ? text.size() + 1 : plus + 1;
    if (part.empty()) continue;
    std::string l = lower(part);
    if (auto m = modifierOf(l)) {
      c.modifiers.insert(*m);
      continue;
    }
    // Brings `X` to `keyx` and `5` to `digit5`, the form that `KeyX` and `Digit5` reach by
    // lower-casing. A later key part overwrites an earlier one: `A+B` gives `keyb`.
    if (l.size() == 1 && std::isalpha(static_cast<unsigned char>(l[0]))) c.key = "key" + l;
    else if (l.size() == 1 && std::isdigit(static_cast<unsigned char>(l[0]))) c.key = "digit" + l;
    else c.key = l;
  }
  if (c.key.empty()) return std::nullopt;
  return c;
}

bool sameCombination(const std::string& a, const std::string& b) {
  auto pa = parseCombination(a), pb = parseCombination(b);
  // Two texts without a key are never the same, even when identical.
  return pa && pb && *pa == *pb;
}

}  // namespace orvella::host
