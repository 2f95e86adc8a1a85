/*
 * Registers the page-facing commands for application data, system information, opening addresses,
 * revealing files and path arithmetic. addAppCommands fills the given CommandTable with handlers
 * that read any arguments through requireText and optionalText and reach the system through the
 * DesktopPort. A refused or failed call is thrown as a BridgeError, which the table turns into an
 * error answer. The handlers keep a reference to the port, so it has to outlive the table.
 */
#include "bridge/app_operations.hpp"

#include <boost/json/array.hpp>
#include <cctype>
#include <filesystem>

#include "app/identity.hpp"

namespace orvella::host {

namespace json = boost::json;
namespace fs = std::filesystem;

bool isWebAddress(const std::string& url) {
  std::string lower;
  // Eight characters cover the longer scheme; substr accepts a shorter url, and the cast to
  // unsigned char keeps tolower defined for bytes above 0x7f.
  for (char c : url.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t rest;
  if (lower.starts_with("https://")) rest = 8;
  else if (lower.starts_with("http://")) rest = 7;
  else return false;
  if (url.size() <= rest || url.size() > 8192) return false;
  // Reading bytes as unsigned lets UTF-8 bytes from 0x80 up pass; as signed values they would
  // compare below 0x20.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

void addAppCommands(CommandTable& t, DesktopPort& desktop) {
  auto constant = [&t](const char* name, json::value v) {
    t.add(name, [v](const CallContext&, const json::object&) { return v; });
  };
  constant("app_name", kProductName);
  constant("app_version", kVersion);
  constant("app_identifier", kAppId);
  constant("app_bundle_type", nullptr);  // not installed from a bundle format that the host knows of
  t.add("app_runtime_version", [&desktop](auto&, auto&) -> json::value { return json::value(desktop.runtimeVersion()); });
  // Application listeners are kept by the page's own shim; the host only acknowledges them.
  constant("app_register_listener", nullptr);
  constant("app_remove_listener", nullptr);

  t.add("os_platform", [&desktop](auto&, auto&) -> json::value { return json::value(desktop.osInfo().platform); });
  t.add("os_family", [&desktop](auto&, auto&) -> json::value { return json::value(desktop.osInfo().family); });
  t.add("os_type", [&desktop](auto&, auto&) -> json::value { return json::value(desktop.osInfo().type); });
  t.add("os_version", [&desktop](auto&, auto&) -> json::value { return json::value(desktop.osInfo().version); });
  t.add("os_arch", [&desktop](auto&, auto&) -> json::value { return json::value(desktop.osInfo().arch); });
  t.add("os_locale", [&desktop](auto&, auto&) -> json::value {
    auto l = desktop.osInfo().locale;
    return l.empty() ? json::value(nullptr) : json::value(l);
  });

  t.add("open_url", [&desktop](const CallContext&, const json::object& args) -> json::value {
    std::string url = requireText("open_url", args, "url");
    if (!isWebAddress(url)) throw BridgeError("command `open_url` opens only http and https addresses");
    if (!desktop.openUrl(url)) throw BridgeError("command `open_url` failed: no browser could be started");
    return nullptr;
  });
  t.add("reveal_file", [&desktop](const CallContext&, const json::object& args) -> json::value {
    std::string path = requireText("reveal_file", args, "path");
    // A relative path would be resolved against the host's working directory, so it is refused
    // before the disk is asked. If exists itself throws, the table answers with its generic
    // failure text.
    if (!fs::path(path).is_absolute() || !fs::exists(path))
      throw BridgeError("command `reveal_file` needs the absolute path of an existing file");
    if (!desktop.revealFile(path)) throw BridgeError("command `reveal_file` failed: no file manager could be started");
    return nullptr;
  });

  t.add("path_resolve_directory", [&desktop](const CallContext&, const json::object& args) -> json::value {
    std::string name = requireText("path_resolve_directory", args, "directory");
    std::string dir = desktop.directory(name);
    if (dir.empty()) throw BridgeError("unknown directory `" + name + "`");
    return json::value(dir);
  });
  t.add("path_join", [](const CallContext&, const json::object& args) -> json::value {
    const auto* parts = args.if_contains("paths");
    if (!parts || !parts->is_array()) throw BridgeError("invalid args `paths` for command `path_join`: expected a list");
    fs::path out;
    for (const auto& p : parts->as_array()) {
      if (!p.is_string()) throw BridgeError("invalid args `paths` for command `path_join`: expected text parts");
      // Appending an absolute part replaces what came before: `a`, `/b` gives `/b`. Normalising
      // then works on the text alone, without following symbolic links: `a`, `..`, `b` becomes
      // `b`. An empty list gives empty text.
      out /= std::string(p.as_string());
    }
    return json::value(out.lexically_normal().string());
  });
  t.add("path_normalize", [](const CallContext&, const json::object& args) -> json::value {
    return json::value(fs::path(requireText("path_normalize", args, "path")).lexically_normal().string());
  });
  t.add("path_basename", [](const CallContext&, const json::object& args) -> json::value {
    fs::path p(requireText("path_basename", args, "path"));
    // A trailing slash leaves no filename, so the name is taken from the parent: `/a/b/` gives
    // `b`. The root gives empty text.
    std::string base = p.has_filename() ? p.filename().string() : p.parent_path().filename().string();
    if (auto ext = optionalText("path_basename", args, "ext"); ext && base.ends_with(*ext))
      base.resize(base.size() - ext->size());
    return json::value(base);
  });
  t.add("path_dirname", [](const CallContext&, const json::object& args) -> json::value {
    return json::value(fs::path(requireText("path_dirname", args, "path")).parent_path().string());
  });
  t.add("path_extname", [](const CallContext&, const json::object& args) -> json::value {
    // extension() includes the dot, which is cut off: `a.tar.gz` gives `gz`. A leading dot alone
    // does not start an extension, so `.bashrc` gives empty text.
    auto ext = fs::path(requireText("path_extname", args, "path")).extension().string();
    return json::value(ext.empty() ? "" : ext.substr(1));
  });
  t.add("path_is_absolute", [](const CallContext&, const json::object& args) -> json::value {
    return fs::path(requireText("path_is_absolute", args, "path")).is_absolute();
  });
}

}  // namespace orvella::host
