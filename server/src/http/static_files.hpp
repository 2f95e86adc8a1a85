#pragma once
// Serves the built web UI: a file when the path names one, else the route's own shell
// (<path>/index.html), else the app shell (200.html, then index.html). Asset paths that name no file are 404.
#include <filesystem>
#include <optional>
#include <string>

#include "http/message.hpp"

namespace orvella::http {

class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);
  // nullopt: not ours to answer (the caller answers 404).
  std::optional<Response> serve(const Request& req) const;

 private:
  std::optional<std::filesystem::path> resolve(const std::string& relative) const;
  Response fileResponse(const std::filesystem::path& file, bool immutable) const;
  std::filesystem::path root_;
};

std::string contentTypeFor(const std::filesystem::path& file);

}  // namespace orvella::http
