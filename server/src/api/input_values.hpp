#pragma once
// One wording for every input error, whether the value came in the body or the query:
// "<where>'<key>' must be <what>", where `where` says what the key names ("Field ", "Query parameter ",
// "Row 2: ").
#include <cstdint>
#include <string_view>

namespace orvella::api {

[[noreturn]] void wrongInput(std::string_view where, std::string_view key, std::string_view what);
[[noreturn]] void missingInput(std::string_view where, std::string_view key);

// An ISO 8601 instant inside the span the service accepts; 400 otherwise.
std::int64_t instantInput(std::string_view text, std::string_view where, std::string_view key);

}  // namespace orvella::api
