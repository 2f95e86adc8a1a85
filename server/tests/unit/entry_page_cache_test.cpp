// The kept entry pages: what comes back, and what the bounds push out.
#include <gtest/gtest.h>

#include <set>

#include "api/entry_page_cache.hpp"

using orvella::api::EntryPageCache;

namespace {

std::shared_ptr<const std::string> body(std::size_t size, char fill = 'x') {
  return std::make_shared<const std::string>(size, fill);
}

}  // namespace

TEST(EntryPageCache, APageComesBackOnlyUnderItsOwnRevision) {
  EntryPageCache cache(10, 1 << 20);
  cache.keep("k", 5, body(10));
  EXPECT_NE(cache.find("k", 5), nullptr);
  EXPECT_EQ(cache.find("k", 6), nullptr);
  EXPECT_EQ(cache.find("other", 5), nullptr);
  // A slower reader's older page does not replace the newer one.
  cache.keep("k", 4, body(10, 'o'));
  ASSERT_NE(cache.find("k", 5), nullptr);
  EXPECT_EQ(cache.find("k", 5)->front(), 'x');
  cache.keep("k", 6, body(10, 'n'));
  EXPECT_EQ(cache.find("k", 6)->front(), 'n');
  EXPECT_EQ(cache.pages(), 1u);
}

TEST(EntryPageCache, TheLeastRecentlyUsedPagesGoFirstWhenABoundIsReached) {
  EntryPageCache byCount(2, 1 << 20);
  byCount.keep("a", 1, body(10));
  byCount.keep("b", 1, body(10));
  ASSERT_NE(byCount.find("a", 1), nullptr);  // now b is the oldest in use
  byCount.keep("c", 1, body(10));
  EXPECT_NE(byCount.find("a", 1), nullptr);
  EXPECT_EQ(byCount.find("b", 1), nullptr);
  EXPECT_NE(byCount.find("c", 1), nullptr);

  EntryPageCache byBytes(100, 8000);
  for (int i = 0; i < 20; ++i) byBytes.keep("p" + std::to_string(i), 1, body(900));
  EXPECT_LE(byBytes.bytes(), 8000u);
  EXPECT_NE(byBytes.find("p19", 1), nullptr);
  EXPECT_EQ(byBytes.find("p0", 1), nullptr);
  // One page may take at most an eighth of the bytes; a larger one is not kept at all.
  byBytes.keep("big", 1, body(1001));
  EXPECT_EQ(byBytes.find("big", 1), nullptr);

  EntryPageCache off(100, 0);
  off.keep("a", 1, body(1));
  EXPECT_EQ(off.pages(), 0u);
}

TEST(EntryPageCache, FiltersThatDifferInAnyFieldHaveDifferentKeys) {
  orvella::domain::EntryFilter base;
  base.workspaceId = "w";
  std::vector<orvella::domain::EntryFilter> variants(9, base);
  variants[1].userId = "u";
  variants[2].fromMs = 1;
  variants[3].toMs = 1;
  variants[4].projectId = "p";
  variants[5].tagId = "t";
  variants[6].limit = 51;
  variants[7].offset = 50;
  // Texts that run into each other must not make the same key.
  variants[8].workspaceId = "w1";
  variants[8].userId = std::nullopt;
  auto joined = base;
  joined.workspaceId = "w";
  joined.userId = "1";
  std::set<std::string> keys;
  for (const auto& f : variants) keys.insert(EntryPageCache::keyOf(f));
  keys.insert(EntryPageCache::keyOf(joined));
  EXPECT_EQ(keys.size(), variants.size() + 1);
}
