/*
 * Checks which hourly rate applies to a piece of work and how the resulting amounts add up per
 * currency. Small builders make rate entries and work items, and a shared rate book gives the
 * selection tests several levels of rates to fall through. Selection is tested directly first; the
 * totals tests then go through the same choice of rate, adding rounding, summing and the limits of
 * 64-bit amounts.
 */
#include "domain/earnings.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace orvella::domain;

namespace {

// The braces evaluate left to right, so "w" + from is built before the last element moves from
// away. Keep the move last. Two entries with the same date get the same first value.
RateEntry workspaceRate(std::int64_t rate, std::string from) {
  return RateEntry{"w" + from, RateScope::workspace, std::nullopt, std::nullopt, std::nullopt, rate, std::move(from)};
}
// Without a tag this is the client's general rate; with one it applies only to work carrying that
// tag.
RateEntry clientRate(std::string client, std::int64_t rate, std::string from,
                     std::optional<std::string> tag = std::nullopt) {
  return RateEntry{"c" + from, RateScope::client, std::move(client), std::nullopt, std::move(tag), rate, std::move(from)};
}
RateEntry projectRate(std::string project, std::int64_t rate, std::string from,
                      std::optional<std::string> tag = std::nullopt) {
  return RateEntry{"p" + from, RateScope::project, std::nullopt, std::move(project), std::move(tag), rate, std::move(from)};
}

// Workspace in CZK; client C1 (EUR) with a rate and tag rates; client C2 (USD) without rates.
// P1 (of C1, in USD) has its own history and tag rates; P2 (of C1, CZK) and P3 (no client, EUR) and
// P4 (of C2, GBP) have none.
RateBook book() {
  RateBook b;
  b.workspaceCurrency = "CZK";
  b.clientCurrency = {{"C1", "EUR"}, {"C2", "USD"}};
  b.projects = {{"P1", {"C1", "USD"}}, {"P2", {"C1", "CZK"}}, {"P3", {std::nullopt, "EUR"}}, {"P4", {"C2", "GBP"}}};
  // Every amount is different, so the rate returned tells which entry was chosen. T1 exists for
  // both client and project, T2 only for the client, T3 only for the project. Dates are
  // zero-padded year-month-day, so their text order is also calendar order.
  b.rates = {
      workspaceRate(1200, "2024-06-01"),  // listed before the older entry on purpose: order is not history
      workspaceRate(1000, "2024-01-01"),
      clientRate("C1", 2000, "2024-01-01"),
      clientRate("C1", 2500, "2024-01-01", "T1"),
      clientRate("C1", 2200, "2024-01-01", "T2"),
      projectRate("P1", 3000, "2024-03-01"),
      projectRate("P1", 3500, "2024-09-01"),
      projectRate("P1", 4000, "2024-01-01", "T1"),
      projectRate("P1", 4500, "2024-05-01", "T3"),
  };
  return b;
}

// The default of one billable hour makes the amount earned equal to the hourly rate.
BillableWork work(std::optional<std::string> project, std::vector<std::string> tags, std::string date,
                  std::int64_t seconds = 3600, bool billable = true) {
  return BillableWork{std::move(project), std::move(tags), std::move(date), seconds, billable};
}

}  // namespace

// The order is project tag rate, project rate, client tag rate, client rate, workspace rate; the
// first level with an entry in force on the work's date decides. Within a level the newest entry
// in force counts, and among several matching tags the highest rate. For P1 with T1 and T3,
// 2024-04-30 gives 4000 because T3 starts a day later; on 2024-05-01 T3's 4500 wins. The currency
// belongs to the deciding level: P1 is in USD, yet on 2024-02-29 it falls back to the client's
// rate in EUR.
TEST(Earnings, ApplicableRateWalksTheLevelsByDate) {
  struct Case {
    const char* name;
    BillableWork w;
    // Empty means that no rate applies, which is different from a rate of zero.
    std::optional<AppliedRate> want;
  };
  const std::vector<Case> cases = {
      {"project rate on its first day", work("P1", {}, "2024-03-01"), AppliedRate{3000, "USD"}},
      {"day before the project rate: client rate", work("P1", {}, "2024-02-29"), AppliedRate{2000, "EUR"}},
      {"newer project rate from its first day", work("P1", {}, "2024-09-01"), AppliedRate{3500, "USD"}},
      {"older project rate until the day before", work("P1", {}, "2024-08-31"), AppliedRate{3000, "USD"}},
      {"project tag rate beats everything", work("P1", {"T1"}, "2024-02-01"), AppliedRate{4000, "USD"}},
      {"highest of the project tag rates", work("P1", {"T1", "T3"}, "2024-05-01"), AppliedRate{4500, "USD"}},
      {"tag rate not yet in force is skipped", work("P1", {"T3", "T1"}, "2024-04-30"), AppliedRate{4000, "USD"}},
      {"only a future tag rate: project rate", work("P1", {"T3"}, "2024-04-30"), AppliedRate{3000, "USD"}},
      {"client tag rate does not beat a project rate", work("P1", {"T2"}, "2024-10-01"), AppliedRate{3500, "USD"}},
      {"client rate in the client currency", work("P2", {}, "2024-07-01"), AppliedRate{2000, "EUR"}},
      {"highest client tag rate", work("P2", {"T2", "T1"}, "2024-07-01"), AppliedRate{2500, "EUR"}},
      {"another project's tag rate does not apply", work("P2", {"T3"}, "2024-07-01"), AppliedRate{2000, "EUR"}},
      {"no client: workspace rate on its first day", work("P3", {"T1"}, "2024-06-01"), AppliedRate{1200, "CZK"}},
      {"workspace rate history", work("P3", {}, "2024-05-31"), AppliedRate{1000, "CZK"}},
      {"client without rates: workspace", work("P4", {}, "2024-07-01"), AppliedRate{1200, "CZK"}},
      {"no project: workspace", work(std::nullopt, {"T1"}, "2024-07-01"), AppliedRate{1200, "CZK"}},
      {"unknown project: workspace", work("gone", {}, "2024-07-01"), AppliedRate{1200, "CZK"}},
      {"before every rate: none", work("P3", {}, "2023-12-31"), std::nullopt},
      {"before every rate, client too: none", work("P2", {"T1"}, "2023-12-31"), std::nullopt},
      {"non-billable: none", work("P1", {"T1"}, "2024-07-01", 3600, false), std::nullopt},
  };
  auto b = book();
  for (const auto& c : cases) {
    auto got = applicableRate(b, c.w);
    // Stops the whole test on a mismatch, so the lines below dereference both optionals only when
    // both hold a value.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->rate, c.want->rate) << c.name;
    EXPECT_EQ(got->currency, c.want->currency) << c.name;
  }
}

TEST(Earnings, NoRatesAtAllGiveNothing) {
  RateBook empty;
  EXPECT_FALSE(applicableRate(empty, work(std::nullopt, {}, "2024-01-01")).has_value());
  // Work without a rate adds no entry at all, not even a zero total.
  EXPECT_TRUE(earnings(empty, {work(std::nullopt, {}, "2024-01-01")}).empty());
}

TEST(Earnings, SameDateEntriesTheLaterAddedWins) {
  RateBook b;
  // With equal dates the position in the list decides, so the order of entries matters here,
  // unlike for entries with different dates.
  b.rates = {workspaceRate(1000, "2024-01-01"), workspaceRate(1500, "2024-01-01")};
  EXPECT_EQ(applicableRate(b, work(std::nullopt, {}, "2024-02-01"))->rate, 1500);
}

TEST(Earnings, ClientWithoutKnownCurrencyFallsBackToWorkspaceCurrency) {
  RateBook b;
  b.workspaceCurrency = "EUR";
  // The project's USD must not be used: the rate comes from the client, whose currency is missing
  // from the book.
  b.projects = {{"P", {"C", "USD"}}};
  b.rates = {clientRate("C", 700, "2024-01-01")};
  auto r = applicableRate(b, work("P", {}, "2024-01-01"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->currency, "EUR");
}

TEST(Earnings, SumsPerCurrencyInOrderOfFirstAppearance) {
  auto b = book();
  // The first and fourth pieces are both EUR, so 1000 + 2500 = 3500 lands in the first slot. The
  // last two pieces add neither money nor a currency.
  auto totals = earnings(b, {
                                work("P2", {}, "2024-07-01", 1800),             // EUR 2000/h → 1000
                                work("P1", {}, "2024-07-01", 7200),             // USD 3000/h → 6000
                                work("P3", {}, "2024-07-01", 3600),             // CZK 1200/h → 1200
                                work("P2", {"T1"}, "2024-07-01", 3600),         // EUR 2500/h → 2500
                                work("P1", {}, "2024-07-01", 3600, false),      // non-billable
                                work("P3", {}, "2020-01-01", 3600),             // no rate yet
                            });
  // Has to be an ASSERT, as the indexing below needs three elements.
  ASSERT_EQ(totals.size(), 3u);
  EXPECT_EQ(totals[0].currency, "EUR");
  EXPECT_EQ(totals[0].total, 3500);
  EXPECT_EQ(totals[1].currency, "USD");
  EXPECT_EQ(totals[1].total, 6000);
  EXPECT_EQ(totals[2].currency, "CZK");
  EXPECT_EQ(totals[2].total, 1200);
}

TEST(Earnings, RoundsEachPieceToTheNearestMinorUnit) {
  struct Case {
    std::int64_t seconds, rate, want;
  };
  const std::vector<Case> cases = {
      {1, 1000, 0},                 // 0.28
      {2, 1000, 1},                 // 0.56
      {1800, 15001, 7501},          // 7500.5 rounds up
      {1799, 15001, 7496},          // 7496.33
      {5400, 1000, 1500},           // exact
      {0, 1000, 0},
      {-60, 1000, 0},               // a broken span never earns negative money
      {3600LL * 24 * 365 * 30, 100'000'000'000LL, 26'280'000'000'000'000LL},  // no overflow
      // Past 64 bits the amount stays at the largest one instead of wrapping.
      {std::numeric_limits<std::int64_t>::max(), 1'000'000'000'000LL, std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : cases) {
    RateBook b;
    b.rates = {workspaceRate(c.rate, "2024-01-01")};
    auto totals = earnings(b, {work(std::nullopt, {}, "2024-01-01", c.seconds)});
    // One total is expected even for zero or negative seconds: a piece with a rate brings in its
    // currency whatever it earns.
    ASSERT_EQ(totals.size(), 1u) << c.seconds;
    EXPECT_EQ(totals[0].total, c.want) << c.seconds << " s at " << c.rate;
  }
  // Per piece, not on the sum: two pieces of 0.56 are 1 + 1.
  RateBook b;
  b.rates = {workspaceRate(1000, "2024-01-01")};
  // Summed first, the 4 seconds would give 1.11 and round to 1.
  auto two = earnings(b, {work(std::nullopt, {}, "2024-01-01", 2), work(std::nullopt, {}, "2024-01-01", 2)});
  EXPECT_EQ(two.at(0).total, 2);
  // So does a sum of pieces that each fit: 2 × 5.5e18 would wrap to a negative total.
  b.rates = {workspaceRate(3600, "2024-01-01")};
  // At 3600 an hour each second earns one unit, so the seconds are the amount. Each piece is below
  // the maximum of about 9.22e18, but together they reach 1.1e19.
  auto huge = earnings(b, {work(std::nullopt, {}, "2024-01-01", 5'500'000'000'000'000'000LL),
                           work(std::nullopt, {}, "2024-01-01", 5'500'000'000'000'000'000LL)});
  EXPECT_EQ(huge.at(0).total, std::numeric_limits<std::int64_t>::max());
}

TEST(Earnings, ZeroRateCountsItsCurrencyWithNothing) {
  RateBook b;
  b.projects = {{"P", {std::nullopt, "USD"}}};
  // The project's zero must win over the workspace's 1000: zero is a real rate and does not fall
  // through to the next level.
  b.rates = {workspaceRate(1000, "2024-01-01"), projectRate("P", 0, "2024-01-01")};
  auto totals = earnings(b, {work("P", {}, "2024-03-01", 3600)});
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0].currency, "USD");
  EXPECT_EQ(totals[0].total, 0);
}
