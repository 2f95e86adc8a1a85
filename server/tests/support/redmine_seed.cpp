/*
 * Reads the seed once, on the first call, into a static that later calls share. The caller gets a
 * pointer into it and must not free it.
 */
#include "redmine_seed.hpp"

#include <boost/json/parse.hpp>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace orvella::test {

// An unknown group or name throws, which fails the test that asked.
std::int64_t RedmineSeed::id(std::string_view group, std::string_view name) const {
  return ids.at(group).as_object().at(name).as_int64();
}

const RedmineSeed* redmineSeed() {
  static const std::optional<RedmineSeed> loaded = []() -> std::optional<RedmineSeed> {
    const char* url = std::getenv("ORVELLA_TEST_REDMINE_URL");
    const char* path = std::getenv("ORVELLA_TEST_REDMINE_SEED");
    if (!url || !*url || !path || !*path) return std::nullopt;
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    RedmineSeed s;
    s.url = url;
    s.port = static_cast<unsigned short>(std::stoi(s.url.substr(s.url.rfind(':') + 1)));
    s.ids = boost::json::parse(text.str()).as_object();
    s.adminKey = std::string(s.ids.at("adminKey").as_string());
    s.userKey = std::string(s.ids.at("userKey").as_string());
    return s;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace orvella::test
