#pragma once
#include <string_view>

namespace orvella::domain {

// "#" and six hexadecimal digits, either case: the only colour form the views draw and pick.
bool isValidColor(std::string_view color);

}  // namespace orvella::domain
