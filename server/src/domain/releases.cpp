#include "domain/releases.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <charconv>

#include "domain/errors.hpp"
#include "store/releases_store.hpp"
#include "util/iso_time.hpp"
#include "util/log.hpp"

namespace orvella::domain {

namespace {
bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

std::optional<unsigned long long> numericPart(std::string_view s) {
  if (!isDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return n;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (true) {
    auto j = s.find(sep, i);
    out.push_back(s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return out;
}

bool isIdentifier(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '-')) return false;
  return true;
}

const boost::json::string* textField(const boost::json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v ? v->if_string() : nullptr;
}

bool isWebAddress(std::string_view url) {
  bool https = url.rfind("https://", 0) == 0, http = url.rfind("http://", 0) == 0;
  if (!https && !http) return false;
  if (url.size() <= (https ? 8u : 7u)) return false;
  for (unsigned char ch : url)
    if (ch <= 0x20 || ch == 0x7f) return false;
  return true;
}
}  // namespace

std::optional<SemVer> parseSemVer(std::string_view text) {
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.'))
      if (!isIdentifier(part)) return std::nullopt;
    text = text.substr(0, plus);
  }
  SemVer v;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      if (!isIdentifier(part) || (isDigits(part) && part.size() > 1 && part[0] == '0')) return std::nullopt;
      v.preRelease.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = numericPart(core[0]), minor = numericPart(core[1]), patch = numericPart(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int compareSemVer(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.preRelease.empty() || b.preRelease.empty()) {
    if (a.preRelease.empty() == b.preRelease.empty()) return 0;
    return a.preRelease.empty() ? 1 : -1;
  }
  for (std::size_t i = 0; i < a.preRelease.size() && i < b.preRelease.size(); ++i) {
    const auto &x = a.preRelease[i], &y = b.preRelease[i];
    bool xn = isDigits(x), yn = isDigits(y);
    if (xn && yn) {
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;  // no leading zeros: longer is larger
      if (x != y) return x < y ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
    } else if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  if (a.preRelease.size() == b.preRelease.size()) return 0;
  return a.preRelease.size() < b.preRelease.size() ? -1 : 1;
}

ReleaseManifest parseReleaseManifest(std::string_view json) {
  boost::system::error_code ec;
  auto value = boost::json::parse(json, ec);
  if (ec) throw invalid("not valid JSON");
  auto* o = value.if_object();
  if (!o) throw invalid("the manifest must be a JSON object");

  ReleaseManifest m;
  auto* version = textField(*o, "version");
  if (!version || !parseSemVer(*version)) throw invalid("version must be a semantic version such as 1.4.0");
  m.version = std::string(*version);
  if (auto* notes = o->if_contains("notes"); notes && !notes->is_null()) {
    if (!notes->is_string()) throw invalid("notes must be text");
    m.notes = std::string(notes->get_string());
  }
  auto* pubDate = textField(*o, "pub_date");
  if (!pubDate || !parseIsoInstant(*pubDate)) throw invalid("pub_date must be an RFC 3339 date and time");
  m.pubDate = std::string(*pubDate);

  auto* platformsValue = o->if_contains("platforms");
  auto* platforms = platformsValue ? platformsValue->if_object() : nullptr;
  if (!platforms || platforms->empty()) throw invalid("platforms must name at least one platform");
  for (const auto& [key, entry] : *platforms) {
    std::string name(key);
    auto* p = entry.if_object();
    if (name.empty() || !p) throw invalid("each platform must be an object with url and signature");
    auto* url = textField(*p, "url");
    auto* signature = textField(*p, "signature");
    if (!url || !isWebAddress(*url)) throw invalid("platforms." + name + ".url must be an http or https address");
    if (!signature || signature->empty()) throw invalid("platforms." + name + ".signature is missing");
    m.platforms.push_back({name, ReleasePlatform{std::string(*url), std::string(*signature)}});
  }
  return m;
}

ReleaseManifest ReleaseCatalogue::latest() const {
  if (dir_.empty()) throw notFound("No releases are published by this server");
  std::optional<ReleaseManifest> best;
  std::optional<SemVer> bestVersion;
  for (const auto& file : store::releases::readManifestFiles(dir_)) {
    try {
      auto m = parseReleaseManifest(file.text);
      auto v = *parseSemVer(m.version);
      if (!bestVersion || compareSemVer(v, *bestVersion) > 0) {
        best = std::move(m);
        bestVersion = v;
      }
    } catch (const DomainError& e) {
      log::warn("release manifest " + file.name + " skipped: " + e.what());
    }
  }
  if (!best) throw notFound("No release has been published yet");
  return *best;
}

}  // namespace orvella::domain
