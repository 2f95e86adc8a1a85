#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvella::domain {

// "#" and six hexadecimal digits, either case: the only colour form the views draw and pick.
bool isValidColor(std::string_view color);

// The colours new projects and tags take in turn; the web app offers the same ones in the same order, so
// an imported project looks like one made by hand.
inline constexpr std::array<std::string_view, 12> kPalette{
    "#10b981", "#3b82f6", "#8b5cf6", "#f59e0b", "#ef4444", "#ec4899",
    "#06b6d4", "#f97316", "#6366f1", "#84cc16", "#14b8a6", "#64748b",
};

// Colours for `count` new items beside those of `existing`: each takes the first palette colour least used
// so far, counting the ones picked before it, so that neighbours in a chart differ. Colours off the palette
// count for nothing.
std::vector<std::string> nextColors(const std::vector<std::string>& existing, std::size_t count);

}  // namespace orvella::domain
