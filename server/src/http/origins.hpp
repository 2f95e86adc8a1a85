#pragma once
// Which browser origins may call the service with credentials.
#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"

namespace orvella::http {

// One of the origins the operator listed: these get credentialed CORS answers.
bool originListed(std::string_view origin, const std::vector<std::string>& listed);

// Listed, or this site itself: the host of the public URL, or the request's own Host.
bool originAllowed(std::string_view origin, const Request& req, const std::vector<std::string>& listed,
                   std::string_view publicUrl);

}  // namespace orvella::http
