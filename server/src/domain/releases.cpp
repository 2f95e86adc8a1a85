/*
 * Finds the newest release among the manifest files of a folder. latest() reads the folder anew on
 * each call and passes each text to parseReleaseManifest(), which throws at the first check that
 * fails. Such a manifest is logged and left out, so one bad file does not hide the good ones.
 */
#include "domain/releases.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "domain/errors.hpp"
#include "store/releases_store.hpp"
#include "util/iso_time.hpp"
#include "util/log.hpp"
#include "util/semver.hpp"

namespace orvella::domain {

namespace {
// Gives null both for a missing key and for a value that is not text, so callers report the two
// alike.
const boost::json::string* textField(const boost::json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v ? v->if_string() : nullptr;
}

bool isWebAddress(std::string_view url) {
  bool https = url.rfind("https://", 0) == 0, http = url.rfind("http://", 0) == 0;
  if (!https && !http) return false;
  if (url.size() <= (https ? 8u : 7u)) return false;
  // As unsigned char, bytes above 0x7f stay large and pass; as a signed char they would be
  // negative and count as control characters.
  for (unsigned char ch : url)
    if (ch <= 0x20 || ch == 0x7f) return false;
  return true;
}
}  // namespace

ReleaseManifest parseReleaseManifest(std::string_view json) {
  // With an error code, a syntax error ends in the same DomainError as the other checks, which
  // latest() relies on to skip the file.
  boost::system::error_code ec;
  auto value = boost::json::parse(json, ec);
  if (ec) throw invalid("not valid JSON");
  auto* o = value.if_object();
  if (!o) throw invalid("the manifest must be a JSON object");

  ReleaseManifest m;
  auto* version = textField(*o, "version");
  if (!version || !semver::parseSemVer(*version)) throw invalid("version must be a semantic version such as 1.4.0");
  m.version = std::string(*version);
  // Notes are optional: absent or null leaves them empty, but any other value that is not text
  // rejects the manifest.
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
  // One faulty platform rejects the whole manifest, the good platforms included.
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
  std::optional<semver::SemVer> bestVersion;
  for (const auto& file : store::releases::readManifestFiles(dir_)) {
    try {
      auto m = parseReleaseManifest(file.text);
      // The version can be dereferenced unchecked because parseReleaseManifest() has refused those
      // that do not parse.
      auto v = *semver::parseSemVer(m.version);
      // Only a higher version replaces the best, so of two equal ones the file read first stays.
      if (!bestVersion || semver::compareSemVer(v, *bestVersion) > 0) {
        best = std::move(m);
        bestVersion = v;
      }
    } catch (const DomainError& e) {
      log::warn("release manifest " + file.name + " skipped: " + e.what());
    }
  }
  // Reached with nothing found both when the folder held no manifests and when all were skipped.
  if (!best) throw notFound("No release has been published yet");
  return *best;
}

}  // namespace orvella::domain
