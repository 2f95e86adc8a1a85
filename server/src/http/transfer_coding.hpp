#pragma once
// How a request's body is framed. The service implements no transfer coding but chunked, so any other
// Transfer-Encoding (or a second chunked) would leave the body's end unknown: a proxy in front of us may
// frame it differently, and the bytes we did not read as body would be taken for the next request.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvella::http {

// The reason to refuse a request whose Transfer-Encoding fields hold `transferEncodings` (one element per
// field line, in order), or nullopt when its framing is sound. `version` is 10 or 11.
std::optional<std::string> refuseTransferCoding(std::span<const std::string_view> transferEncodings,
                                                bool hasContentLength, unsigned version);

}  // namespace orvella::http
