#pragma once
// A failure that reaches the client as {"statusCode": n, "statusMessage": "..."}.
#include <stdexcept>
#include <string>
#include <string_view>

#include "http/message.hpp"

namespace orvella::http {

class HttpError : public std::runtime_error {
 public:
  HttpError(int status, std::string message) : std::runtime_error(std::move(message)), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

Response errorResponse(int status, std::string_view message);

}  // namespace orvella::http
