#include "domain/colors.hpp"

#include <cctype>

namespace orvella::domain {

bool isValidColor(std::string_view color) {
  if (color.size() != 7 || color[0] != '#') return false;
  for (std::size_t i = 1; i < color.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(color[i]))) return false;
  return true;
}

}  // namespace orvella::domain
