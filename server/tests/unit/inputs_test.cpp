// Reading what clients send: bodies, addresses, and the SQL placeholders for PostgreSQL.
#include <gtest/gtest.h>

#include "api/json_input.hpp"
#include "domain/login_limiter.hpp"
#include "domain/validation.hpp"
#include "http/error.hpp"
#include "store/postgres_database.hpp"
#include "util/log.hpp"

using namespace orvella;

TEST(JsonInputTest, TypesAndNullsAreCheckedPerField) {
  // "d" and "f" are both written with a decimal point: 2.0 is accepted as the integer 2, while 2.5
  // is refused rather than cut.
  auto in = api::JsonInput::parse(R"({"s": "x", "n": null, "i": 3, "d": 2.0, "f": 2.5, "b": true, "l": ["a"], "bad": [1]})");
  EXPECT_EQ(in.requiredString("s"), "x");
  EXPECT_FALSE(in.optionalString("n"));
  // The outer optional says whether the field was sent, the inner one whether it held text. An
  // explicit null gives a set outer and an empty inner value; a missing field leaves the outer one
  // empty.
  EXPECT_TRUE(in.nullableString("n").has_value());
  EXPECT_FALSE(in.nullableString("n")->has_value());
  EXPECT_FALSE(in.nullableString("absent").has_value());
  EXPECT_EQ(in.requiredInt("i"), 3);
  EXPECT_EQ(in.requiredInt("d"), 2);
  EXPECT_THROW(in.requiredInt("f"), http::HttpError);
  EXPECT_THROW(in.requiredString("i"), http::HttpError);
  EXPECT_THROW(in.requiredString("n"), http::HttpError);
  EXPECT_THROW(in.requiredBool("s"), http::HttpError);
  EXPECT_EQ(in.optionalStringList("l")->at(0), "a");
  EXPECT_THROW(in.optionalStringList("bad"), http::HttpError);
  // Text cut short, values that are not objects, and an object with something after it are all
  // refused; a completely empty body is accepted.
  for (const char* body : {"{", "[]", "\"text\"", "{\"a\":1}x"}) EXPECT_THROW(api::JsonInput::parse(body), http::HttpError) << body;
  EXPECT_NO_THROW(api::JsonInput::parse(""));
  // Deep nesting is refused, not recursed into.
  EXPECT_THROW(api::JsonInput::parse(std::string(100000, '[')), http::HttpError);
}

TEST(ValidationTest, EmailAddresses) {
  for (const char* ok : {"a@b.cz", "first.last+tag@sub.example.com"}) EXPECT_TRUE(domain::isValidEmail(ok)) << ok;
  // The last address holds a line break, which in a mail header would begin a further header line.
  for (const char* bad : {"", "a", "a@b", "@b.cz", "a@b.", "a@@b.cz", "a b@c.cz", "a@b..cz", "<a@b.cz>", "a@b.cz\r\nBcc: x@y.z"})
    EXPECT_FALSE(domain::isValidEmail(bad)) << bad;
  EXPECT_EQ(domain::emailKey("  Ann@Example.COM "), "ann@example.com");
  // Nine characters but 13 bytes, since ž, ť, č and ý take two bytes each in UTF-8.
  EXPECT_EQ(domain::utf8Length("žluťoučký"), 9u);
}

TEST(LoginLimiterTest, FailuresPerAccountAndAddressExpireWithTheWindow) {
  // Two failures per account, three per address, in a window of 1000 ms. Time is passed in as a
  // number, so the test needs no waiting.
  domain::LoginLimiter l({2, 3, 1000});
  EXPECT_EQ(l.retryAfter("1.1.1.1", "ann", 0), 0);
  l.recordFailure("1.1.1.1", "ann", 0);
  l.recordFailure("1.1.1.1", "ann", 100);
  EXPECT_GT(l.retryAfter("1.1.1.1", "ann", 200), 0);
  EXPECT_GT(l.retryAfter("9.9.9.9", "ann", 200), 0);   // the account is locked from anywhere
  EXPECT_EQ(l.retryAfter("1.1.1.1", "bob", 200), 0);   // the address is below its own limit
  l.recordFailure("1.1.1.1", "bob", 300);
  // Carl has no failures of his own; those at 0, 100 and 300 came from this address and reach its
  // limit of three.
  EXPECT_GT(l.retryAfter("1.1.1.1", "carl", 400), 0);  // three failures from one address
  // At 1101 ann's failures are 1101 and 1001 ms old, both past the window; asking from a fresh
  // address leaves the address limit out of it.
  EXPECT_EQ(l.retryAfter("2.2.2.2", "ann", 1101), 0);  // both of ann's failures left the window
}

TEST(SqlText, PlaceholdersAreNumberedOutsideQuotes) {
  // Quoted question marks are copied and use up no number, so the second one replaced becomes $2.
  // The SQL itself holds a single backslash, which does not escape the quote after it.
  EXPECT_EQ(store::numberPlaceholders("SELECT ? , '?' , \"?\" FROM t WHERE a = ? AND b LIKE ? ESCAPE '\\'"),
            "SELECT $1 , '?' , \"?\" FROM t WHERE a = $2 AND b LIKE $3 ESCAPE '\\'");
}

TEST(LogRedaction, TokensNeverReachALogLine) {
  EXPECT_EQ(log::redactTarget("/api/time-entries/stream?token=abc&x=1"), "/api/time-entries/stream?token=[redacted]&x=1");
  EXPECT_EQ(log::redactTarget("/api/x?a=1&access_token=s"), "/api/x?a=1&access_token=[redacted]");
  EXPECT_EQ(log::redactTarget("/healthz"), "/healthz");
  // Invitation tokens travel in the path: the web app's page and the API route it reads.
  EXPECT_EQ(log::redactTarget("/invite/Zm9vYmFy"), "/invite/[redacted]");
  EXPECT_EQ(log::redactTarget("/api/invitations/Zm9vYmFy?x=1"), "/api/invitations/[redacted]?x=1");
  EXPECT_EQ(log::redactTarget("/api/invitations/Zm9v/more"), "/api/invitations/[redacted]/more");
  // "accept" stands where a token would but is a fixed route word, so it stays readable, as does
  // the invitation's id below a workspace.
  EXPECT_EQ(log::redactTarget("/api/invitations/accept"), "/api/invitations/accept");
  EXPECT_EQ(log::redactTarget("/api/workspaces/w1/invitations/i1"), "/api/workspaces/w1/invitations/i1");
}
