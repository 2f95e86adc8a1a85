/*
 * Checks the one accepted colour form, and picks palette colours by keeping a use count per colour
 * and taking the lowest each time.
 */
#include "domain/colors.hpp"

#include <algorithm>
#include <cctype>

namespace orvella::domain {

bool isValidColor(std::string_view color) {
  if (color.size() != 7 || color[0] != '#') return false;
  for (std::size_t i = 1; i < color.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(color[i]))) return false;
  return true;
}

std::vector<std::string> nextColors(const std::vector<std::string>& existing, std::size_t count) {
  std::array<std::size_t, kPalette.size()> uses{};
  for (const auto& color : existing) {
    // The palette is written in lower case, so "#10B981" has to be lowered to count as a use of
    // "#10b981".
    std::string lower = color;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    auto it = std::find(kPalette.begin(), kPalette.end(), lower);
    if (it != kPalette.end()) ++uses[static_cast<std::size_t>(it - kPalette.begin())];
  }
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t n = 0; n < count; ++n) {
    // Of equal counts min_element returns the first, so ties follow palette order: with nothing in
    // use, two items get "#10b981" and "#3b82f6", and a thirteenth starts over.
    auto least = static_cast<std::size_t>(std::min_element(uses.begin(), uses.end()) - uses.begin());
    ++uses[least];
    out.emplace_back(kPalette[least]);
  }
  return out;
}

}  // namespace orvella::domain
