/*
 * Turns the text of a release manifest into an offer for one platform, or into nullopt when there
 * is nothing to install. The checks run in order: the JSON, both versions, the comparison, then
 * the platform's entry. A manifest that is not newer therefore returns before its `platforms` are
 * looked at. Malformed required parts throw UpdateError.
 */
#include "update/release_offer.hpp"

#include <sys/utsname.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "util/semver.hpp"

namespace orvella::host {

namespace json = boost::json;

std::string currentPlatformKey() {
  utsname u{};
  std::string machine = ::uname(&u) == 0 ? u.machine : "unknown";
  return "linux-" + machine;
}

namespace {
// `what` goes only into the error text. A missing key and a value of another type give the same
// error, while an empty string is accepted.
std::string textOf(const json::object& o, std::string_view key, const std::string& what) {
  const auto* v = o.if_contains(key);
  if (!v || !v->is_string()) throw UpdateError("the release manifest has no " + what);
  return std::string(v->get_string());
}
}  // namespace

std::optional<ReleaseOffer> offerFromManifest(std::string_view text, std::string_view running, std::string_view platform) {
  std::error_code ec;
  // With `ec`, bad JSON comes back as a code, so the caller gets an UpdateError and not Boost's
  // own exception.
  json::value doc = json::parse(text, ec);
  if (ec || !doc.is_object()) throw UpdateError("the release manifest is not a JSON object");
  const auto& o = doc.get_object();
  ReleaseOffer offer;
  offer.version = textOf(o, "version", "version");
  auto offered = semver::parseSemVer(offer.version);
  if (!offered) throw UpdateError("the release manifest's version is not a semantic version");
  auto current = semver::parseSemVer(running);
  if (!current) throw UpdateError("the running version is not a semantic version");
  // Zero counts as not newer: running 1.4.0 against an offered 1.4.0 gives nullopt, 1.4.1 goes on.
  if (semver::compareSemVer(*offered, *current) <= 0) return std::nullopt;
  // Notes and date are optional; when absent or not strings they stay empty.
  if (const auto* n = o.if_contains("notes"); n && n->is_string()) offer.notes = std::string(n->get_string());
  if (const auto* d = o.if_contains("pub_date"); d && d->is_string()) offer.pubDate = std::string(d->get_string());
  const auto* platforms = o.if_contains("platforms");
  if (!platforms || !platforms->is_object()) throw UpdateError("the release manifest has no platforms");
  const auto* mine = platforms->get_object().if_contains(platform);
  if (!mine) return std::nullopt;  // a release without a package for this system is not offered here
  if (!mine->is_object()) throw UpdateError("the release manifest's " + std::string(platform) + " entry is not an object");
  offer.url = textOf(mine->get_object(), "url", "package address for " + std::string(platform));
  offer.signature = textOf(mine->get_object(), "signature", "package signature for " + std::string(platform));
  return offer;
}

}  // namespace orvella::host
