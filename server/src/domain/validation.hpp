#pragma once
#include <string>
#include <string_view>

namespace orvella::domain {

// A plausible single address: local@domain.tld, no spaces or angle brackets, at most 254 characters.
bool isValidEmail(std::string_view email);
// The form addresses are compared and stored uniquely in: trimmed, lower case.
std::string emailKey(std::string_view email);
std::string trim(std::string_view s);
// Characters, not bytes: names are limited in what a person sees.
std::size_t utf8Length(std::string_view s);
bool isValidSlug(std::string_view slug);
bool isValidCurrency(std::string_view code);

}  // namespace orvella::domain
