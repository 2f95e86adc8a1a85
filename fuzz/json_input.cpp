// Request bodies as every JSON route reads them: JsonInput's parse, then each reader on each field the body
// has (and one it lacks). A wrong shape must come back as a 400, never as anything else, and the required
// and optional readers must agree with each other.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "api/json_input.hpp"
#include "http/error.hpp"

using orvella::api::JsonInput;
using orvella::http::HttpError;

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// Runs one reader; true when it answered, false when it refused with a 400.
template <class F>
bool answers(F&& read) {
  try {
    read();
    return true;
  } catch (const HttpError& e) {
    check(e.status() == 400, "a refused field is a 400");
    check(std::string_view(e.what()).find("Field '") == 0, "the refusal names the field");
    return false;
  }
}

void readAll(const JsonInput& in, std::string_view key) {
  std::optional<std::string> optText;
  bool optTextOk = answers([&] { optText = in.optionalString(key); });
  bool reqTextOk = answers([&] { (void)in.requiredString(key); });
  check(reqTextOk == (optTextOk && optText.has_value()), "required and optional text agree");
  answers([&] { (void)in.nullableString(key); });

  std::optional<bool> optBool;
  bool optBoolOk = answers([&] { optBool = in.optionalBool(key); });
  bool reqBoolOk = answers([&] { (void)in.requiredBool(key); });
  check(reqBoolOk == (optBoolOk && optBool.has_value()), "required and optional flag agree");

  std::optional<std::int64_t> optInt;
  bool optIntOk = answers([&] { optInt = in.optionalInt(key); });
  std::int64_t reqInt = 0;
  bool reqIntOk = answers([&] { reqInt = in.requiredInt(key); });
  check(reqIntOk == (optIntOk && optInt.has_value()), "required and optional integer agree");
  check(!reqIntOk || reqInt == *optInt, "same integer both ways");

  answers([&] { (void)in.optionalStringList(key); });
  check(in.has(key) == (in.raw(key) != nullptr), "has");
  check(!in.isNull(key) || in.has(key), "null is present");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::optional<JsonInput> in;
  try {
    in.emplace(JsonInput::parse(body));
  } catch (const HttpError& e) {
    check(e.status() == 400, "an unreadable body is a 400");
    return 0;
  }
  for (const auto& field : in->object()) readAll(*in, field.key());
  readAll(*in, "absent");
  return 0;
}
