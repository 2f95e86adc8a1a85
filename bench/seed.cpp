// orvella-bench-seed: fills a database with a team workspace of realistic size for the benchmarks.
//
//   orvella-bench-seed <sqlite path | postgresql conninfo> [entries]
//
// Opens the database the way the server does (so the schema is migrated), writes everything in one
// transaction, and prints shell assignments (BENCH_...=...) on stdout: the ids, a session token of the
// owner, and the instants and ids the reference SQL under bench/sql/ needs. Progress goes to stderr.
// The data are the same on every run for one entry count (fixed random seed), apart from ids and the
// dates, which follow today.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "domain/clients.hpp"
#include "domain/earnings.hpp"
#include "domain/projects.hpp"
#include "domain/resource_names.hpp"
#include "domain/tags.hpp"
#include "domain/validation.hpp"
#include "domain/workspaces.hpp"
#include "model/records.hpp"
#include "model/time_zone.hpp"
#include "store/accounts_store.hpp"
#include "store/clients_store.hpp"
#include "store/database.hpp"
#include "store/projects_store.hpp"
#include "store/rates_store.hpp"
#include "store/rollup_sql.hpp"
#include "store/tags_store.hpp"
#include "store/workspaces_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/iso_time.hpp"

namespace {

using namespace orvella;
using store::Value;

constexpr std::int64_t kDayMs = 86'400'000;
constexpr int kMembers = 50;
constexpr int kClients = 5;
constexpr int kProjects = 20;
constexpr int kTags = 15;
// The zone the benchmark's requests name in X-Timezone; days, months and rate periods are cut in it.
constexpr const char* kZone = "Europe/Prague";

struct Entry {
  std::int64_t start;
  std::int64_t end;
  int member;
  int project;      // -1: none
  int description;  // -1: none
  bool billable;
  std::uint8_t tagCount;
  std::array<std::uint8_t, 2> tags;
};

const std::vector<std::string> kDescriptions = {
    "Code review",        "Sprint planning",     "Customer call",         "Bug triage",
    "Release preparation", "Writing documentation", "Refactoring the importer", "Design workshop",
    "Weekly report",      "Onboarding",          "Support tickets",       "Database migration",
    "Performance tuning", "Invoice checks",      "Architecture notes",    "Pairing session",
    "Hiring interview",   "Backlog grooming",    "Incident follow-up",    "Prototype",
    "Email",              "Test automation",     "Deployment",            "Security review",
    "Budget meeting",     "Retrospective",       "UX research",           "Data cleanup",
    "Translation",        "Training"};

const std::array<const char*, kTags> kTagNames = {"urgent", "review",   "meeting",  "research", "bugfix",
                                                  "feature", "support", "internal", "travel",   "docs",
                                                  "design",  "ops",     "qa",       "sales",    "planning"};
const std::array<const char*, 8> kColors = {"#ef4444", "#f97316", "#eab308", "#22c55e",
                                            "#06b6d4", "#3b82f6", "#8b5cf6", "#ec4899"};

std::string placeholders(int rows, int columns) {
  std::string row = "(";
  for (int c = 0; c < columns; ++c) row += c ? ", ?" : "?";
  row += ")";
  std::string out;
  for (int r = 0; r < rows; ++r) out += (r ? ", " : "") + row;
  return out;
}

// Multi-row INSERTs of a fixed width, so SQLite prepares each shape once. `then` runs after every
// statement: rows that reference these must wait until these are written.
class BulkInsert {
 public:
  BulkInsert(store::Connection& c, std::string head, int columns, int rowsPerStatement,
             std::function<void()> then = {})
      : c_(c), head_(std::move(head)), columns_(columns), perStatement_(rowsPerStatement), then_(std::move(then)) {
    full_ = head_ + placeholders(perStatement_, columns_);
  }
  // Queues a row; writes a full statement when one is complete, unless `held` (see writeFull()).
  void add(std::vector<Value> row, bool held = false) {
    for (auto& v : row) params_.push_back(std::move(v));
    ++rows_;
    if (!held && rows_ == perStatement_) writeAll();
  }
  // Writes the complete statements among the queued rows and keeps the rest queued.
  void writeFull() {
    std::size_t width = static_cast<std::size_t>(perStatement_ * columns_);
    std::size_t done = 0;
    while (rows_ >= perStatement_) {
      std::vector<Value> chunk(std::make_move_iterator(params_.begin() + static_cast<long>(done)),
                               std::make_move_iterator(params_.begin() + static_cast<long>(done + width)));
      c_.execute(full_, chunk);
      done += width;
      rows_ -= perStatement_;
    }
    params_.erase(params_.begin(), params_.begin() + static_cast<long>(done));
  }
  // Writes everything queued.
  void writeAll() {
    if (rows_ == 0) return;
    c_.execute(rows_ == perStatement_ ? full_ : head_ + placeholders(rows_, columns_), params_);
    params_.clear();
    rows_ = 0;
    if (then_) then_();
  }

 private:
  store::Connection& c_;
  std::string head_, full_;
  int columns_, perStatement_, rows_ = 0;
  std::function<void()> then_;
  std::vector<Value> params_;
};

struct Seeded {
  std::string workspaceId, ownerId, ownerToken, memberId, memberToken;
  std::vector<std::string> ratedTags;
  std::vector<std::string> rateDates;
};

std::string dateText(const domain::TimeZone& zone, std::int64_t ms) { return zone.dateOf(ms).text(); }

// Each member tracks back to back over the last two years: one entry per slot, covering part of it, so
// entries of one member never overlap and all of them are finished.
std::vector<Entry> makeEntries(std::int64_t count, std::int64_t fromMs, std::int64_t toMs) {
  std::mt19937_64 rng(20240607);
  std::vector<Entry> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int m = 0; m < kMembers; ++m) {
    std::int64_t n = count / kMembers + (m < count % kMembers ? 1 : 0);
    if (n == 0) continue;
    std::int64_t slot = (toMs - fromMs) / n;
    for (std::int64_t i = 0; i < n; ++i) {
      Entry e{};
      std::int64_t slotStart = fromMs + i * slot;
      std::int64_t length = slot * static_cast<std::int64_t>(30 + rng() % 61) / 100;  // 30-90 % of the slot
      std::int64_t offset = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(slot - length + 1));
      e.start = slotStart + offset;
      e.end = e.start + std::max<std::int64_t>(length, 1000);
      e.member = m;
      // Members stick to a few projects; one entry in ten has none.
      e.project = rng() % 10 == 0 ? -1 : static_cast<int>((m * 3 + rng() % 4) % kProjects);
      e.description = rng() % 10 == 0 ? -1 : static_cast<int>(rng() % kDescriptions.size());
      e.billable = rng() % 100 < 80;
      auto roll = rng() % 100;
      e.tagCount = roll < 25 ? 1 : roll < 40 ? 2 : 0;  // about 40 % tagged
      e.tags[0] = static_cast<std::uint8_t>(rng() % kTags);
      e.tags[1] = static_cast<std::uint8_t>((e.tags[0] + 1 + rng() % (kTags - 1)) % kTags);
      out.push_back(e);
    }
  }
  // Entries arrive in time order in real use.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.start < b.start; });
  return out;
}

Seeded seed(store::Database& db, std::int64_t entryCount) {
  auto zone = domain::TimeZone::named(kZone);
  const std::int64_t now = nowMs();
  const std::int64_t entriesFrom = now - 730 * kDayMs;
  Seeded out;

  auto began = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };

  std::cerr << "generating " << entryCount << " entries...\n";
  auto entries = makeEntries(entryCount, entriesFrom, now - 60'000);

  if (db.engine() == store::Engine::sqlite) {
    // A large page cache keeps the random-id primary key from thrashing during the bulk insert.
    db.write([](store::Connection& c) { c.executeScript("PRAGMA cache_size = -262144"); });
  }

  db.write([&](store::Connection& c) {
    if (c.queryOne("SELECT 1 FROM users WHERE email_key = ?", {std::string("bench-user-00@example.test")}))
      throw std::runtime_error("this database is seeded already; give a fresh one");
    // One password hash for everyone: Argon2id is slow on purpose and the benchmark never signs in.
    std::string passwordHash = crypto::hashPassword("bench-password");
    std::vector<std::string> users;
    for (int i = 0; i < kMembers + 2; ++i) {
      domain::Account a;
      a.user.id = crypto::newId();
      char email[64];
      std::snprintf(email, sizeof email, "bench-user-%02d@example.test", i);
      a.user.email = email;
      a.user.name = i == 0 ? "Bench Owner" : "Bench User " + std::to_string(i);
      a.passwordHash = passwordHash;
      store::accounts::insertUser(c, a, domain::emailKey(a.user.email), now);
      domain::createPersonalWorkspace(c, a.user);
      users.push_back(a.user.id);
    }
    out.ownerId = users[0];

    domain::Workspace w;
    w.id = crypto::newId();
    w.name = "Bench Team";
    w.slug = "bench-team-" + crypto::sha256Hex(w.id).substr(0, 8);
    w.currency = "CZK";
    store::workspaces::insert(c, w, std::nullopt, now);
    out.workspaceId = w.id;
    // The owner, four admins, the rest members; the last two users stay outside.
    for (int i = 0; i < kMembers; ++i) {
      auto role = i == 0 ? domain::Role::owner : i < 5 ? domain::Role::admin : domain::Role::member;
      store::workspaces::addMember(c, w.id, users[i], role, now);
    }
    out.memberId = users[7];

    const std::array<const char*, kClients> currencies = {"CZK", "EUR", "USD", "CZK", "EUR"};
    std::vector<domain::Client> clients;
    for (int i = 0; i < kClients; ++i) {
      domain::Client cl{crypto::newId(), w.id, "Client " + std::string(1, static_cast<char>('A' + i)),
                        kColors[i % kColors.size()], std::nullopt, currencies[i]};
      store::clients::insert(c, cl, domain::nameKey(cl.name), now);
      clients.push_back(cl);
    }
    std::vector<domain::Project> projects;
    for (int i = 0; i < kProjects; ++i) {
      domain::Project p;
      p.id = crypto::newId();
      p.workspaceId = w.id;
      p.name = "Project " + std::to_string(i + 1);
      p.color = kColors[(i + 3) % kColors.size()];
      p.clientId = clients[i % kClients].id;
      p.currency = clients[i % kClients].currency;
      store::projects::insert(c, p, domain::nameKey(p.name), now);
      projects.push_back(p);
    }
    std::vector<std::string> tags;
    for (int i = 0; i < kTags; ++i) {
      domain::Tag t{crypto::newId(), w.id, kTagNames[i], kColors[i % kColors.size()], now};
      store::tags::insert(c, t, domain::nameKey(t.name));
      tags.push_back(t.id);
    }

    // Three dates on which rates change: before the first entry, a year ago, three months ago.
    std::string d0 = dateText(zone, entriesFrom - 10 * kDayMs);
    std::string d1 = dateText(zone, now - 365 * kDayMs);
    std::string d2 = dateText(zone, now - 90 * kDayMs);
    out.rateDates = {d0, d1, d2};
    using store::rates::Owner;
    auto rate = [&](domain::RateScope scope, const std::string& owner, std::int64_t minorPerHour,
                    const std::string& from, std::optional<std::string> tag = std::nullopt) {
      domain::RateEntry r;
      r.id = crypto::newId();
      r.rate = minorPerHour;
      r.effectiveFrom = from;
      r.tagId = std::move(tag);
      store::rates::insert(c, Owner{w.id, scope, owner}, r, now);
    };
    rate(domain::RateScope::workspace, "", 120000, d0);
    rate(domain::RateScope::workspace, "", 135000, d2);
    rate(domain::RateScope::client, clients[0].id, 150000, d0);
    rate(domain::RateScope::client, clients[0].id, 165000, d1);
    rate(domain::RateScope::client, clients[1].id, 9000, d0);
    for (int i = 0; i < 10; ++i) rate(domain::RateScope::project, projects[i].id, 100000 + 5000 * i, d1);
    for (int i = 0; i < 4; ++i) rate(domain::RateScope::project, projects[i].id, 110000 + 5000 * i, d2);
    // Tag rates: "urgent" within a project and within a client, "review" within another project.
    rate(domain::RateScope::project, projects[0].id, 200000, d0, tags[0]);
    rate(domain::RateScope::client, clients[1].id, 12000, d1, tags[0]);
    rate(domain::RateScope::project, projects[5].id, 180000, d2, tags[1]);
    out.ratedTags = {tags[0], tags[1]};
    std::sort(out.ratedTags.begin(), out.ratedTags.end());

    // Sessions, stored as the server stores them: only the hash of the token.
    out.ownerToken = crypto::randomToken();
    out.memberToken = crypto::randomToken();
    store::accounts::insertSession(c, crypto::sha256Hex(out.ownerToken), out.ownerId, now, now + 30 * kDayMs);
    store::accounts::insertSession(c, crypto::sha256Hex(out.memberToken), out.memberId, now, now + 30 * kDayMs);

    std::cerr << "inserting entries...\n";
    // A million entries are counted into the rollups faster all at once than one insert at a time.
    c.executeScript(store::rollup_sql::dropTriggers(c.engine()));
    // 500 rows x 10 values stays far below both engines' parameter limits. Tag rows reference entries,
    // so they are written only once their entries are.
    BulkInsert tagRows(c, "INSERT INTO time_entry_tags (entry_id, tag_id) VALUES ", 2, 250);
    BulkInsert entryRows(c,
                         "INSERT INTO time_entries (id, workspace_id, user_id, description, project_id, billable, "
                         "start_time, end_time, created_at, updated_at) VALUES ",
                         10, 500, [&] { tagRows.writeFull(); });
    std::int64_t done = 0;
    for (const auto& e : entries) {
      std::string id = crypto::newId();
      entryRows.add({id, w.id, users[e.member],
                     e.description < 0 ? Value{nullptr} : Value{kDescriptions[e.description]},
                     e.project < 0 ? Value{nullptr} : Value{projects[e.project].id}, store::boolean(e.billable),
                     e.start, e.end, e.end, e.end});
      for (int t = 0; t < e.tagCount; ++t) tagRows.add({id, tags[e.tags[t]]}, /*held=*/true);
      if (++done % 100000 == 0)
        std::fprintf(stderr, "  %lld entries (%.1f s)\n", static_cast<long long>(done), elapsed());
    }
    entryRows.writeAll();
    tagRows.writeAll();
    std::fprintf(stderr, "  counting the rollups (%.1f s)\n", elapsed());
    c.executeScript(store::rollup_sql::recount() + store::rollup_sql::triggers(c.engine()));

    // Planned blocks for the calendar: every member plans two hours on each weekday from 45 days back to
    // 15 days ahead, on one of their projects.
    BulkInsert planned(c,
                       "INSERT INTO scheduled_entries (id, workspace_id, user_id, description, project_id, "
                       "start_time, end_time, created_at) VALUES ",
                       8, 500);
    auto today = zone.dateOf(now);
    for (int d = -45; d <= 15; ++d) {
      auto date = domain::addDays(today, d);
      auto weekday = (domain::dayNumber(date) + 3) % 7;  // 1970-01-01 was a Thursday; Monday = 0
      if (weekday >= 5) continue;
      for (int m = 0; m < kMembers; ++m) {
        std::int64_t start = zone.startOfDay(date) + (8 + m % 3) * 3'600'000;
        planned.add({crypto::newId(), w.id, users[m], std::string("Planned work"),
                     projects[(m * 3 + d * 7 % 4 + 4) % kProjects].id, start, start + 2 * 3'600'000, now});
      }
    }
    planned.writeAll();
    std::cerr << "committing...\n";
  });
  std::fprintf(stderr, "written in %.1f s\n", elapsed());

  if (db.engine() == store::Engine::postgres) {
    // What autovacuum would reach soon after a bulk load: planner statistics and a visibility map.
    db.read([](store::Connection& c) { c.executeScript("VACUUM ANALYZE"); });
  } else {
    db.read([](store::Connection& c) { c.executeScript("PRAGMA wal_checkpoint(TRUNCATE)"); });
  }
  std::fprintf(stderr, "done in %.1f s\n", elapsed());
  return out;
}

void print(const char* key, const std::string& value) { std::cout << key << "='" << value << "'\n"; }
void print(const char* key, std::int64_t value) { std::cout << key << "=" << value << "\n"; }

// What the benchmark asks for and what the reference SQL needs to give the same answer.
void printParams(const Seeded& s, std::int64_t entries) {
  auto zone = domain::TimeZone::named(kZone);
  const std::int64_t now = nowMs();
  print("BENCH_ENTRIES", entries);
  print("BENCH_ZONE", std::string(kZone));
  print("BENCH_WORKSPACE", s.workspaceId);
  print("BENCH_OWNER_ID", s.ownerId);
  print("BENCH_OWNER_TOKEN", s.ownerToken);
  print("BENCH_MEMBER_ID", s.memberId);
  print("BENCH_MEMBER_TOKEN", s.memberToken);

  // One year of local days up to and including today.
  auto today = zone.dateOf(now);
  std::int64_t toMs = zone.startOfDay(domain::addDays(today, 1));
  std::int64_t fromMs = zone.startOfDay(domain::addDays(today, -364));
  print("BENCH_YEAR_FROM_MS", fromMs);
  print("BENCH_YEAR_TO_MS", toMs);  // exclusive
  print("BENCH_YEAR_FROM_ISO", formatIsoUtc(fromMs));
  print("BENCH_YEAR_TO_ISO", formatIsoUtc(toMs - 1));  // the API's upper bound is inclusive
  // The zone's offsets over that year; the SQL takes four stretches, unused ones repeat the last.
  auto spans = zone.offsetSpans(fromMs, toMs);
  if (spans.empty() || spans.size() > 4) {
    std::cerr << "unexpected number of offset changes within a year: " << spans.size() << "\n";
    std::exit(1);
  }
  while (spans.size() < 4) spans.push_back({spans.back().toMs, spans.back().toMs, spans.back().offsetMs});
  for (std::size_t i = 0; i < 4; ++i) {
    std::string n = std::to_string(i);
    print(("BENCH_SPAN" + n + "_TO_MS").c_str(), spans[i].toMs);
    print(("BENCH_SPAN" + n + "_OFFSET_MS").c_str(), spans[i].offsetMs);
  }

  auto month = zone.dateOf(now);
  domain::CivilDate first{month.year, month.month, 1};
  domain::CivilDate next = month.month == 12 ? domain::CivilDate{month.year + 1, 1, 1}
                                             : domain::CivilDate{month.year, month.month + 1, 1};
  print("BENCH_MONTH_FROM_MS", zone.startOfDay(first));
  print("BENCH_MONTH_TO_MS", zone.startOfDay(next));
  for (std::size_t i = 0; i < s.rateDates.size(); ++i) {
    int y, m, d;
    std::sscanf(s.rateDates[i].c_str(), "%d-%d-%d", &y, &m, &d);
    print(("BENCH_PERIOD" + std::to_string(i) + "_MS").c_str(), zone.startOfDay({y, m, d}));
  }
  for (std::size_t i = 0; i < s.ratedTags.size(); ++i)
    print(("BENCH_RATED_TAG" + std::to_string(i)).c_str(), s.ratedTags[i]);
}

// The local-day offset of `start_time` over [fromMs, toMs) as SQL, the way the server cuts days: a CASE over
// the stretches of constant UTC offset.
std::string offsetSql(const domain::TimeZone& zone, std::int64_t fromMs, std::int64_t toMs) {
  auto spans = zone.offsetSpans(fromMs, toMs);
  if (spans.size() == 1) return std::to_string(spans[0].offsetMs);
  std::string sql = "CASE";
  for (std::size_t i = 0; i + 1 < spans.size(); ++i)
    sql += " WHEN start_time < " + std::to_string(spans[i].toMs) + " THEN " + std::to_string(spans[i].offsetMs);
  return sql + " ELSE " + std::to_string(spans.back().offsetMs) + " END";
}

// The windows the report views cut from "now" (today, this week, this month, the last seven days), with
// the offset expression of each, for the reference SQL of the reports benchmark.
void printReportParams() {
  auto zone = domain::TimeZone::named(kZone);
  const std::int64_t now = nowMs();
  auto today = zone.dateOf(now);
  auto day = [&](const domain::CivilDate& d) { return zone.startOfDay(d); };
  std::int64_t todayFrom = day(today), todayTo = day(domain::addDays(today, 1));
  auto monday = domain::mondayOf(today);
  std::int64_t weekFrom = day(monday), weekTo = day(domain::addDays(monday, 7));
  domain::CivilDate first{today.year, today.month, 1};
  domain::CivilDate next = today.month == 12 ? domain::CivilDate{today.year + 1, 1, 1}
                                             : domain::CivilDate{today.year, today.month + 1, 1};
  std::int64_t monthFrom = day(first), monthTo = day(next);
  std::int64_t trendFrom = day(domain::addDays(today, -6));
  std::int64_t summaryFrom = std::min(weekFrom, monthFrom), summaryTo = std::max(weekTo, monthTo);
  std::int64_t teamFrom = std::min(summaryFrom, trendFrom);
  // Before every seeded entry: the streak reads the owner's whole history.
  std::int64_t historyFrom = now - 800 * kDayMs;
  print("BENCH_TODAY_FROM_MS", todayFrom);
  print("BENCH_TODAY_TO_MS", todayTo);
  print("BENCH_WEEK_FROM_MS", weekFrom);
  print("BENCH_WEEK_TO_MS", weekTo);
  print("BENCH_TREND_FROM_MS", trendFrom);
  print("BENCH_SUMMARY_FROM_MS", summaryFrom);
  print("BENCH_SUMMARY_TO_MS", summaryTo);
  print("BENCH_TEAM_FROM_MS", teamFrom);
  print("BENCH_HISTORY_FROM_MS", historyFrom);
  print("BENCH_MONTH_YEAR", static_cast<std::int64_t>(today.year));
  print("BENCH_MONTH_NUMBER", static_cast<std::int64_t>(today.month));
  print("BENCH_MONTH_FROM_ISO", formatIsoUtc(monthFrom));
  print("BENCH_MONTH_TO_ISO", formatIsoUtc(monthTo - 1));
  print("BENCH_OFFSET_YEAR", offsetSql(zone, day(domain::addDays(today, -364)), todayTo));
  print("BENCH_OFFSET_MONTH", offsetSql(zone, monthFrom, monthTo));
  print("BENCH_OFFSET_SUMMARY", offsetSql(zone, summaryFrom, summaryTo));
  print("BENCH_OFFSET_TEAM", offsetSql(zone, teamFrom, summaryTo));
  print("BENCH_OFFSET_HISTORY", offsetSql(zone, historyFrom, todayTo));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
    std::cerr << "usage: orvella-bench-seed <sqlite path | postgresql conninfo> [entries (default 1000000)]\n";
    return 2;
  }
  std::int64_t entries = 1'000'000;
  if (argc == 3) {
    try {
      entries = std::stoll(argv[2]);
    } catch (const std::exception&) {
      entries = -1;
    }
    if (entries < 0 || entries > 50'000'000) {
      std::cerr << "entries must be a whole number from 0 to 50000000\n";
      return 2;
    }
  }
  try {
    crypto::init();
    auto db = store::openDatabase({argv[1], 1});
    auto seeded = seed(*db, entries);
    printParams(seeded, entries);
    printReportParams();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "orvella-bench-seed: " << e.what() << "\n";
    return 1;
  }
}
