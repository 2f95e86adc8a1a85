/*
 * Checks streak counting, the mapping of instants to local days, and goal periods, each through a
 * table of cases. Streaks work on plain day numbers, with no zone involved. The day key test ties
 * those numbers to real calendars: it finds the UTC offset in force at an instant, derives the day
 * from it and compares that with the zone's own answer. Goal periods go the other way, from a
 * local day or week back to UTC bounds.
 */
#include "domain/goals.hpp"
#include "domain/streak.hpp"

#include <gtest/gtest.h>

#include "util/iso_time.hpp"

using namespace orvella::domain;

namespace {
constexpr std::int64_t T = 20'000;  // "today" as a day number; the cases count back from it
}

TEST(Streak, RunsOfDays) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> days;
    // Written as current streak, longest streak, new best. A current run may end today or
    // yesterday. It is a best only if it has at least two days and is strictly longer than every
    // earlier run: five old days and three recent ones give {3, 5, false}.
    StreakSummary want;
  };
  const std::vector<Case> cases = {
      {"nothing tracked", {}, {0, 0, false}},
      {"today only", {T}, {1, 1, false}},
      {"first two-day run is a best", {T - 1, T}, {2, 2, true}},
      {"today without time keeps yesterday's run", {T - 3, T - 2, T - 1}, {3, 3, true}},
      {"a day off breaks the run", {T - 3, T - 2}, {0, 2, false}},
      {"shorter than an earlier run", {T - 20, T - 19, T - 18, T - 17, T - 16, T - 2, T - 1, T}, {3, 5, false}},
      {"as long as an earlier run is no best", {T - 10, T - 9, T - 8, T - 2, T - 1, T}, {3, 3, false}},
      {"longer than every earlier run", {T - 10, T - 9, T - 8, T - 3, T - 2, T - 1, T}, {4, 4, true}},
      {"repeats and any order", {T, T - 1, T, T - 2, T - 1, T - 2}, {3, 3, true}},
      {"days after today are left out", {T - 1, T, T + 1, T + 2, T + 3}, {2, 2, true}},
      {"only future days", {T + 1, T + 2}, {0, 0, false}},
      {"one day yesterday", {T - 1}, {1, 1, false}},
      {"one old day", {T - 400}, {0, 1, false}},
  };
  for (const auto& c : cases) {
    // The days are passed exactly as the table lists them, so sorting, dropping repeats and
    // ignoring days after T are left to summarizeStreak.
    auto got = summarizeStreak(c.days, T);
    EXPECT_EQ(got.streak, c.want.streak) << c.name;
    EXPECT_EQ(got.longestStreak, c.want.longestStreak) << c.name;
    EXPECT_EQ(got.isNewPersonalBest, c.want.isNewPersonalBest) << c.name;
  }
}

// Storage cuts local days as dayKeyOf over stretches of one UTC offset; around every kind of clock change
// that must agree with the zone's own calendar.
TEST(Streak, DayKeysFollowTheLocalCalendarThroughClockChanges) {
  struct Case {
    const char* zone;
    const char* instant;  // UTC
    const char* localDate;
  };
  const std::vector<Case> cases = {
      {"Europe/Prague", "2024-03-30T22:59:59Z", "2024-03-30"},  // 23:59:59 CET, the night before spring forward
      {"Europe/Prague", "2024-03-30T23:00:00Z", "2024-03-31"},  // midnight
      {"Europe/Prague", "2024-03-31T21:59:59Z", "2024-03-31"},  // 23:59:59 CEST, end of the 23-hour day
      {"Europe/Prague", "2024-03-31T22:00:00Z", "2024-04-01"},
      {"Europe/Prague", "2024-10-26T21:59:59Z", "2024-10-26"},
      {"Europe/Prague", "2024-10-27T00:30:00Z", "2024-10-27"},  // 02:30 the first time
      {"Europe/Prague", "2024-10-27T01:30:00Z", "2024-10-27"},  // 02:30 the second time
      {"Europe/Prague", "2024-10-27T22:59:59Z", "2024-10-27"},  // end of the 25-hour day
      {"Europe/Prague", "2024-10-27T23:00:00Z", "2024-10-28"},
      {"America/Sao_Paulo", "2018-11-04T02:59:59Z", "2018-11-03"},  // clocks jumped at midnight: no 00:xx
      {"America/Sao_Paulo", "2018-11-04T03:00:00Z", "2018-11-04"},  // 01:00, the day's first instant
      {"Australia/Lord_Howe", "2024-04-06T12:59:59Z", "2024-04-06"},  // 23:59:59 at +11
      {"Australia/Lord_Howe", "2024-04-06T13:00:00Z", "2024-04-07"},
      {"Australia/Lord_Howe", "2024-04-07T13:29:59Z", "2024-04-07"},  // half-hour change, now +10:30
      {"Pacific/Apia", "2011-12-30T09:59:59Z", "2011-12-29"},  // the zone skipped 30 December
      {"Pacific/Apia", "2011-12-30T10:00:00Z", "2011-12-31"},
      {"UTC", "1969-12-31T23:59:59Z", "1969-12-31"},  // before the epoch the division still floors
  };
  for (const auto& c : cases) {
    auto zone = TimeZone::named(c.zone);
    // An unknown zone name falls back to UTC, so without this check missing zone data would show
    // up as puzzling wrong dates.
    ASSERT_EQ(zone.name(), c.zone) << "tzdata lacks " << c.zone;
    auto ms = *orvella::parseIsoInstant(c.instant);
    // Three days on either side bring the nearby clock change into the window, so the offset has
    // to be picked from the right span.
    auto spans = zone.offsetSpans(ms - 3 * 86'400'000, ms + 3 * 86'400'000);
    std::int64_t offset = 0;
    bool found = false;
    // Spans include their start and exclude their end, so the instant of a change takes the new
    // offset. São Paulo at 03:00Z is already at -2 hours, which makes it 01:00 on 4 November.
    for (const auto& s : spans)
      if (s.fromMs <= ms && ms < s.toMs) {
        offset = s.offsetMs;
        found = true;
      }
    ASSERT_TRUE(found) << c.zone << " " << c.instant;
    // The last row is -1000 ms: floored division gives day -1, 31 December 1969, where truncation
    // would give day 0, 1 January 1970.
    EXPECT_EQ(civilFromDayNumber(dayKeyOf(ms, offset)).text(), c.localDate) << c.zone << " " << c.instant;
    EXPECT_EQ(zone.dateOf(ms).text(), c.localDate) << c.zone << " " << c.instant;
  }
}

// Goals count the local day, or the local week from Monday, that contains now.
TEST(GoalPeriod, LocalDaysAndMondayWeeks) {
  struct Case {
    const char* zone;
    const char* now;
    GoalType type;
    const char* from;
    const char* to;
  };
  // Bounds are local midnights, so their distance varies with the clocks. The Prague week of
  // Monday 25 March starts at 23:00Z, while UTC+1 holds, and ends at 22:00Z under UTC+2, which is
  // 167 hours. The October day lasts 25 hours.
  const std::vector<Case> cases = {
      {"Europe/Prague", "2024-03-31T12:00:00Z", GoalType::daily, "2024-03-30T23:00:00.000Z", "2024-03-31T22:00:00.000Z"},
      {"Europe/Prague", "2024-03-31T12:00:00Z", GoalType::weekly, "2024-03-24T23:00:00.000Z", "2024-03-31T22:00:00.000Z"},
      {"Europe/Prague", "2024-03-31T22:30:00Z", GoalType::weekly, "2024-03-31T22:00:00.000Z", "2024-04-07T22:00:00.000Z"},
      {"Europe/Prague", "2024-10-27T12:00:00Z", GoalType::daily, "2024-10-26T22:00:00.000Z", "2024-10-27T23:00:00.000Z"},
      {"Asia/Kolkata", "2024-06-02T18:29:59Z", GoalType::weekly, "2024-05-26T18:30:00.000Z", "2024-06-02T18:30:00.000Z"},
      {"Asia/Kolkata", "2024-06-02T18:30:00Z", GoalType::weekly, "2024-06-02T18:30:00.000Z", "2024-06-09T18:30:00.000Z"},
      {"Asia/Kolkata", "2024-06-02T18:30:00Z", GoalType::daily, "2024-06-02T18:30:00.000Z", "2024-06-03T18:30:00.000Z"},
      {"", "2024-01-01T00:00:00Z", GoalType::weekly, "2024-01-01T00:00:00.000Z", "2024-01-08T00:00:00.000Z"},
  };
  for (const auto& c : cases) {
    // The end is exclusive: in Kolkata 18:29:59Z on Sunday 2 June is still in the old week, and
    // 18:30:00Z, local midnight, opens the next one.
    auto p = currentPeriod(c.type, TimeZone::named(c.zone), *orvella::parseIsoInstant(c.now));
    EXPECT_EQ(orvella::formatIsoUtc(p.fromMs), c.from) << c.zone << " " << c.now;
    EXPECT_EQ(orvella::formatIsoUtc(p.toMs), c.to) << c.zone << " " << c.now;
  }
}
