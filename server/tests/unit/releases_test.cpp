/*
 * Fixes how release versions are ordered and read, and which release manifests are accepted.
 * Versions are parsed first and compared by sign, below or above zero; manifests are parsed whole
 * and either give a filled result or throw.
 */
#include <gtest/gtest.h>

#include "domain/errors.hpp"
#include "domain/releases.hpp"
#include "util/semver.hpp"

using namespace orvella::domain;
using namespace orvella::semver;

TEST(SemVer, PrecedenceFollowsSemanticVersioning) {
  // Each is lower than the next.
  const char* ordered[] = {"0.2.7", "0.2.8", "0.9.10", "0.10.0", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "2.0.0", "10.0.0"};
  // Only neighbours are compared, in both directions. Comparing as text would fail here: 0.9.10
  // comes before 0.10.0, and beta.2 before beta.11, because numeric parts compare as numbers.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    SCOPED_TRACE(std::string(ordered[i]) + " < " + ordered[i + 1]);
    auto a = parseSemVer(ordered[i]), b = parseSemVer(ordered[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_LT(compareSemVer(*a, *b), 0);
    EXPECT_GT(compareSemVer(*b, *a), 0);
  }
  // Build metadata after the plus sign does not count, so the two are equal.
  EXPECT_EQ(compareSemVer(*parseSemVer("1.2.3+build.7"), *parseSemVer("1.2.3")), 0);
}

TEST(SemVer, RefusesWhatIsNotAVersion) {
  // A leading zero is refused in the main numbers and in a numeric pre-release part; the last
  // entry has too many digits for 64 bits and must fail, not wrap.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3+",
                          "1.2.3-a..b", "1.2.x", " 1.2.3", "1.2.3 ", "1.2.3-a_b", "99999999999999999999999.0.0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseSemVer(bad));
  }
}

TEST(ReleaseManifest, ChecksEveryField) {
  auto m = parseReleaseManifest(
      R"M({"version":"0.3.0","pub_date":"2026-03-01T10:00:00+01:00","platforms":{"linux-x86_64":{"url":"https://a.example/p","signature":"sig"}}})M");
  EXPECT_EQ(m.version, "0.3.0");
  // Notes may be left out and then read as empty, while a number in their place is refused below.
  EXPECT_EQ(m.notes, "");
  // The date is kept as written, offset included, not converted to UTC.
  EXPECT_EQ(m.pubDate, "2026-03-01T10:00:00+01:00");
  ASSERT_EQ(m.platforms.size(), 1u);
  EXPECT_EQ(m.platforms[0].first, "linux-x86_64");

  // All but the last are well-formed JSON, so the field checks must catch them: wrong types, a
  // date without a time, a URL with another scheme, a space or no host, and a missing signature.
  const char* bad[] = {
      R"M({"version":3,"pub_date":"2026-03-01T10:00:00Z","platforms":{"x":{"url":"https://a.example/p","signature":"s"}}})M",
      R"M({"version":"0.3.0","notes":7,"pub_date":"2026-03-01T10:00:00Z","platforms":{"x":{"url":"https://a.example/p","signature":"s"}}})M",
      R"M({"version":"0.3.0","pub_date":"2026-03-01","platforms":{"x":{"url":"https://a.example/p","signature":"s"}}})M",
      R"M({"version":"0.3.0","pub_date":"2026-03-01T10:00:00Z","platforms":[]})M",
      R"M({"version":"0.3.0","pub_date":"2026-03-01T10:00:00Z","platforms":{"x":"https://a.example/p"}})M",
      R"M({"version":"0.3.0","pub_date":"2026-03-01T10:00:00Z","platforms":{"x":{"url":"javascript:alert(1)","signature":"s"}}})M",
      R"M({"version":"0.3.0","pub_date":"2026-03-01T10:00:00Z","platforms":{"x":{"url":"https://a.example/p q","signature":"s"}}})M",
      R"M({"version":"0.3.0","pub_date":"2026-03-01T10:00:00Z","platforms":{"x":{"url":"https://","signature":"s"}}})M",
      R"M({"version":"0.3.0","pub_date":"2026-03-01T10:00:00Z","platforms":{"x":{"url":"https://a.example/p"}}})M",
      "not json",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // Broken JSON must surface as a DomainError too, so callers have one type to catch.
    EXPECT_THROW(parseReleaseManifest(text), DomainError);
  }
}
