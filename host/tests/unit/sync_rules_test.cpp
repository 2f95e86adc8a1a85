/*
 * Pins down three pure parts of the sync code: which server settings are accepted and in what
 * form, how a received event stream is cut into blocks, and how long to wait after failures. Most
 * checks are tables whose rows pair an input with its exact expected result. The stream tests pass
 * one buffer by reference, so they check both the returned flag and the bytes left behind for the
 * next call.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "sync/event_blocks.hpp"
#include "sync/sync_config.hpp"
#include "sync/sync_service.hpp"

namespace orvella::host {
namespace {

// Trailing slashes go but a base path stays; the scheme must be lower-case http or https, and an
// empty URL or token gives no configuration at all.
TEST(SyncConfigRules, ValidationAndNormalisation) {
  struct Case {
    std::string url, token;
    std::optional<std::string> expected;  // the normalised base URL, nullopt: no configuration
  } cases[] = {
      {"http://127.0.0.1:8787", "t", "http://127.0.0.1:8787"},
      {"https://time.example", "t", "https://time.example"},
      {"https://time.example///", "t", "https://time.example"},
      {"http://h//", "t", "http://h"},
      {"http://h/base/", "t", "http://h/base"},
      {"ftp://h", "t", std::nullopt},
      {"HTTP://h", "t", std::nullopt},
      {"app://localhost", "t", std::nullopt},
      {"", "t", std::nullopt},
      {"http://h", "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = normaliseSyncConfig(SyncConfig{c.url, c.token});
    // This has to be an ASSERT: it ends the test on a mismatch, so the dereference of c.expected
    // below is reached only when both sides hold a value.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.url;
    if (got) EXPECT_EQ(got->baseUrl, *c.expected) << c.url;
  }
  EXPECT_FALSE(normaliseSyncConfig(std::nullopt));
}

TEST(SyncConfigRules, SavedFormRoundTripsAndRejectsOtherShapes) {
  SyncConfig c{"http://h", "tok"};
  EXPECT_EQ(syncConfigFromJson(syncConfigToJson(c)), c);
  for (const char* text : {R"({"base_url":"http://h"})", R"({"base_url":1,"token":"t"})", R"("x")", "null",
                           R"({"baseUrl":"http://h","token":"t"})"})
    EXPECT_FALSE(syncConfigFromJson(boost::json::parse(text))) << text;
}

TEST(EventBlocks, PingsAndChangeNotices) {
  // `change` is true when at least one complete block is something other than a ping. In "CRLF
  // block ends first", searching for an LF blank line before a CRLF one would merge both blocks,
  // find the ping line and lose the notice.
  struct Case {
    const char* name;
    std::string input;
    bool change;
    std::string rest;
  } cases[] = {
      {"ping", "event: ping\ndata: {}\n\n", false, ""},
      {"ping without space", "event:ping\n\n", false, ""},
      {"ping with spaces around", "event:   ping   \n\n", false, ""},
      {"ping with CRLF", "event: ping\r\ndata: 1\r\n\r\n", false, ""},
      {"pings is not ping", "event: pings\n\n", true, ""},
      {"Ping is not ping", "event: Ping\n\n", true, ""},
      {"unnamed message", "data: {\"type\":\"started\"}\n\n", true, ""},
      {"other event name", "event: changed\ndata: x\n\n", true, ""},
      {"comment only", ": hello\n\n", true, ""},
      {"empty block", "\n\n", true, ""},
      {"incomplete stays", "event: ping\ndata: 1\n", false, "event: ping\ndata: 1\n"},
      {"complete then incomplete", "event: ping\n\ndata: x", false, "data: x"},
      {"several pings", "event: ping\n\nevent: ping\n\n", false, ""},
      {"ping then notice", "event: ping\n\ndata: 1\n\n", true, ""},
      {"CRLF block ends first", "data: 1\r\n\r\nevent: ping\n\n", true, ""},
      {"LF block ends first", "event: ping\n\ndata: 1\r\n\r\n", true, ""},
      {"data line naming ping", "data: event: ping\n\n", true, ""},
  };
  for (const auto& c : cases) {
    std::string buffer = c.input;
    EXPECT_EQ(takeEventBlocks(buffer), c.change) << c.name;
    EXPECT_EQ(buffer, c.rest) << c.name;
  }
}

TEST(EventBlocks, ABlockSplitAcrossPiecesIsTakenOnceComplete) {
  std::string buffer = "event: pi";
  EXPECT_FALSE(takeEventBlocks(buffer));
  buffer += "ng\n";
  EXPECT_FALSE(takeEventBlocks(buffer));
  // The leading newline completes the ping's blank line.
  buffer += "\ndata: {\"type\":\"stopped\"}\r\n";
  EXPECT_FALSE(takeEventBlocks(buffer));  // the ping went, the notice is not complete yet
  EXPECT_EQ(buffer, "data: {\"type\":\"stopped\"}\r\n");
  buffer += "\r\n";
  EXPECT_TRUE(takeEventBlocks(buffer));
  EXPECT_TRUE(buffer.empty());
}

TEST(SyncBackOff, DelaysAfterConsecutiveFailures) {
  std::vector<long> got;
  // Delays double from 2 and stop at 15, so the fourth failure gives 15, not 16. The two huge
  // counts would overflow a plain shift or power.
  for (std::uint32_t n : {1u, 2u, 3u, 4u, 5u, 6u, 40u, 0xffffffffu}) got.push_back(failureDelay(n).count());
  EXPECT_EQ(got, (std::vector<long>{2, 4, 8, 15, 15, 15, 15, 15}));
}

}  // namespace
}  // namespace orvella::host
