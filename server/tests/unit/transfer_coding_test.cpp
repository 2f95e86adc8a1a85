/*
 * Checks which transfer codings a request may carry, given its header fields, whether it has a
 * Content-Length, and its HTTP version. The function returns a reason for refusing, or nullopt to
 * accept. One table covers the verdicts, and a second test looks at the wording of the reasons.
 */
#include <gtest/gtest.h>

#include <vector>

#include "http/transfer_coding.hpp"

using orvella::http::refuseTransferCoding;

TEST(TransferCoding, OnlyASingleChunkedWithoutContentLengthInHttp11Passes) {
  struct Case {
    // One entry per header field, so two fields holding "chunked" differ from one field listing it
    // twice; both are refused. An empty list passes, but a single empty field does not.
    std::vector<std::string_view> fields;
    bool contentLength;
    // Major and minor digits together: 11 is HTTP/1.1.
    unsigned version;
    bool accepted;
  } cases[] = {
      {{}, false, 11, true},
      {{}, true, 11, true},
      {{}, false, 10, true},
      {{"chunked"}, false, 11, true},
      {{"CHUNKED"}, false, 11, true},
      {{" \tChunked \t"}, false, 11, true},
      {{"chunked"}, true, 11, false},
      {{"chunked"}, false, 10, false},
      {{"identity"}, false, 11, false},
      {{"gzip"}, false, 11, false},
      {{"gzip, chunked"}, false, 11, false},
      {{"chunked, identity"}, false, 11, false},
      {{"chunked, chunked"}, false, 11, false},
      {{"chunked,"}, false, 11, false},
      {{",chunked"}, false, 11, false},
      {{"chunked;q=1"}, false, 11, false},
      {{"\"chunked\""}, false, 11, false},
      {{"chunked", "chunked"}, false, 11, false},
      {{"identity", "chunked"}, false, 11, false},
      {{""}, false, 11, false},
      {{"chunkedx"}, false, 11, false},
  };
  for (const auto& k : cases) {
    std::string name;
    // Brackets keep field boundaries visible in a failure message.
    for (auto f : k.fields) name += "[" + std::string(f) + "]";
    SCOPED_TRACE(name + (k.contentLength ? " +Content-Length" : "") + " HTTP/" + std::to_string(k.version));
    auto why = refuseTransferCoding(k.fields, k.contentLength, k.version);
    EXPECT_EQ(!why.has_value(), k.accepted) << why.value_or("");
    if (why) EXPECT_FALSE(why->empty());
  }
}

TEST(TransferCoding, TheReasonNamesWhatIsWrong) {
  // Each call below breaks a single rule, so the reason has to name that one.
  std::vector<std::string_view> chunked{"chunked"}, gzip{"gzip"};
  EXPECT_NE(refuseTransferCoding(chunked, true, 11).value_or("").find("Content-Length"), std::string::npos);
  EXPECT_NE(refuseTransferCoding(chunked, false, 10).value_or("").find("HTTP/1.0"), std::string::npos);
  EXPECT_NE(refuseTransferCoding(gzip, false, 11).value_or("").find("chunked"), std::string::npos);
}
