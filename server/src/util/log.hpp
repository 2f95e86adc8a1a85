#pragma once
#include <string>
#include <string_view>

namespace orvella::log {

void info(std::string_view message);
void warn(std::string_view message);
void error(std::string_view message);

// A request target with secrets (the stream's token query, reset tokens) masked, fit for a log line.
std::string redactTarget(std::string_view target);

}  // namespace orvella::log
