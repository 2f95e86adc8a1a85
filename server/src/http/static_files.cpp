/*
 * Maps a request path to a file under one root folder and reads it whole into a response. serve()
 * turns away unsuitable methods and paths, then tries candidates in order; resolve() makes each a
 * canonical path inside root_ or nullopt, and fileResponse() adds the headers. root_ is set once,
 * in the constructor.
 */
#include "http/static_files.hpp"

#include <fstream>
#include <sstream>

#include "http/error.hpp"

namespace orvella::http {

namespace fs = std::filesystem;

std::string contentTypeFor(const fs::path& file) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"}, {".png", "image/png"}, {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".webp", "image/webp"},
      {".woff2", "font/woff2"}, {".woff", "font/woff"}, {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"}, {".map", "application/json"}, {".wasm", "application/wasm"},
  };
  auto ext = file.extension().string();
  // The match is exact and case-sensitive: ".PNG" gets the fallback type. Responses carry nosniff,
  // so browsers refuse a script whose extension is not in the table.
  for (auto& [e, t] : types)
    if (ext == e) return t;
  return "application/octet-stream";
}

StaticFiles::StaticFiles(fs::path root) {
  std::error_code ec;
  root_ = fs::weakly_canonical(root, ec);
  if (ec) root_ = std::move(root);
}

std::optional<fs::path> StaticFiles::resolve(const std::string& relative) const {
  // relative_path() drops the leading slash; joining an absolute path would replace root_ instead
  // of extending it.
  fs::path candidate = root_ / fs::path(relative).relative_path();
  std::error_code ec;
  auto canonical = fs::weakly_canonical(candidate, ec);
  if (ec) return std::nullopt;
  // Symlinks or dots must not lead outside the UI folder.
  auto rootText = root_.string();
  auto text = canonical.string();
  // A shared prefix is not enough: with root "/srv/ui", "/srv/ui2/a" matches 7 characters, but the
  // next is '2', not '/'.
  if (text.compare(0, rootText.size(), rootText) != 0 || (text.size() > rootText.size() && text[rootText.size()] != '/'))
    return std::nullopt;
  if (!fs::is_regular_file(canonical, ec)) return std::nullopt;
  return canonical;
}

Response StaticFiles::fileResponse(const fs::path& file, bool immutable) const {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  Response r;
  r.status = 200;
  r.body = buf.str();
  r.set("Content-Type", contentTypeFor(file));
  // Hashed build output never changes under its name; everything else is revalidated.
  r.set("Cache-Control", immutable ? "public, max-age=31536000, immutable" : "no-cache");
  r.set("X-Content-Type-Options", "nosniff");
  return r;
}

std::optional<Response> StaticFiles::serve(const Request& req) const {
  if (req.method != "GET" && req.method != "HEAD") return std::nullopt;
  const std::string& path = req.path;
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // The added slashes let one search find a segment at either end: "/a/.." becomes "//a/../",
  // while "/a..b" does not match.
  if (("/" + path + "/").find("/../") != std::string::npos) return std::nullopt;  // a ".." segment anywhere
  bool isAsset = path.rfind("/assets/", 0) == 0 || path.rfind("/_fonts/", 0) == 0;
  if (path != "/" && path.back() != '/')
    if (auto f = resolve(path)) return fileResponse(*f, isAsset);
  // "/logo.png" leaves "logo.png", whose dot marks a file; "/projects/42" leaves "42" and goes on
  // to the shells.
  auto last = path.substr(path.find_last_of('/') + 1);
  if (isAsset || last.find('.') != std::string::npos) return std::nullopt;  // a missing file, not a route
  std::string dir = path.back() == '/' ? path : path + "/";
  if (auto shell = resolve(dir + "index.html")) return fileResponse(*shell, false);
  for (const char* fallback : {"/200.html", "/index.html"})
    if (auto f = resolve(fallback)) return fileResponse(*f, false);
  return std::nullopt;
}

}  // namespace orvella::http
