/*
 * Sums a workspace's tracked time from time_rollups, and scans the entries themselves only where
 * the rollups are too coarse or hold nothing. segments() cuts each range into a Plan of day hours,
 * runs of days, 32-day blocks and raw stretches, then reads each part and adds it to the sums of
 * its segment. The parts of one segment never overlap, so no entry counts twice. An entry belongs
 * whole to the segment that holds its start, however long it lasts. localDays() yields bounds that
 * segments() can take, and verify() compares the stored rows with a fresh count.
 */
#include "store/rollups_store.hpp"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "model/instant_bounds.hpp"
#include "store/rollup_sql.hpp"

namespace orvella::store::rollups {

namespace {

using namespace rollup_sql;

constexpr std::int64_t kEnd = domain::kInstantsEndMs;
constexpr int kHourColumns = 24;
constexpr std::size_t kFirstHour = 4;  // bucket, dim, billable, seconds, then h0..h23, then entries, n0..n23

// Division truncates toward zero, so for a negative v both helpers would round the wrong way;
// planSegment() clips to 0 first.
std::int64_t ceilTo(std::int64_t v, std::int64_t step) { return (v + step - 1) / step * step; }  // v >= 0
std::int64_t floorTo(std::int64_t v, std::int64_t step) { return v / step * step; }

struct DayPiece {
  std::size_t segment;
  int fromHour, toHour;  // [from, to) of the day's UTC hours
};
// Half-open, in the unit of the list that holds it: day numbers, block numbers or milliseconds.
struct Stretch {
  std::size_t segment;
  std::int64_t from, to;
};

// Where each segment's sums come from: hours of days, runs of whole blocks, and raw stretches of entries.
struct Plan {
  // Keyed by UTC day number. One day can serve several segments: at an offset of +2 hours, hours 0
  // to 21 belong to one local day and 22 to 23 to the next.
  std::map<std::int64_t, std::vector<DayPiece>> days;
  std::vector<Stretch> dayRuns;  // day numbers: long runs of whole days, summed by the database
  std::vector<Stretch> blocks;   // block numbers
  std::vector<Stretch> raw;     // instants
};

// Splits [a, b) from fine to coarse, each level rounded inward and its leftovers given to the
// finer one. Starts outside [0, kEnd) have no rollup rows, so those parts go to raw.
void planSegment(Plan& plan, std::size_t i, std::int64_t a, std::int64_t b) {
  if (a < 0) plan.raw.push_back({i, a, std::min<std::int64_t>(b, 0)});
  if (b > kEnd) plan.raw.push_back({i, std::max(a, kEnd), b});
  std::int64_t lo = std::max<std::int64_t>(a, 0), hi = std::min(b, kEnd);
  if (lo >= hi) return;
  std::int64_t ha = ceilTo(lo, kHourMs), hb = floorTo(hi, kHourMs);
  // No whole hour fits. From 10:15 to 10:45 the rounding even crosses over, ha being 11:00 and hb
  // 10:00, so the stretch must stay in one piece.
  if (ha >= hb) {
    plan.raw.push_back({i, lo, hi});
    return;
  }
  // From 10:15 to 13:20, the entries of 10:15 to 11:00 and 13:00 to 13:20 are scanned, and hours
  // 11 and 12 come from the day's row.
  if (lo < ha) plan.raw.push_back({i, lo, ha});
  if (hb < hi) plan.raw.push_back({i, hb, hi});
  auto hourOf = [](std::int64_t ms, std::int64_t day) { return static_cast<int>((ms - day * kDayMs) / kHourMs); };
  std::int64_t da = ceilTo(ha, kDayMs), db = floorTo(hb, kDayMs);
  // Both ends lie inside one day: for 09:00 to 17:00, da is the next midnight and db the one
  // before. Equal values mean a single midnight between them, which the two partial days below
  // handle.
  if (da > db) {
    std::int64_t day = ha / kDayMs;
    plan.days[day].push_back({i, hourOf(ha, day), hourOf(hb, day)});
    return;
  }
  // da is the midnight that ends the partial day, hence the day number less one.
  if (ha < da) plan.days[da / kDayMs - 1].push_back({i, hourOf(ha, da / kDayMs - 1), kHourColumns});
  if (db < hb) plan.days[db / kDayMs].push_back({i, 0, hourOf(hb, db / kDayMs)});
  // A few whole days are read with the hours beside them; more are summed where they lie.
  constexpr std::int64_t kFewDays = 3;
  auto wholeDays = [&](std::int64_t from, std::int64_t to) {
    if (to / kDayMs - from / kDayMs > kFewDays) {
      plan.dayRuns.push_back({i, from / kDayMs, to / kDayMs});
      return;
    }
    for (std::int64_t d = from / kDayMs; d < to / kDayMs; ++d) plan.days[d].push_back({i, 0, kHourColumns});
  };
  std::int64_t ba = ceilTo(da, kBlockMs), bb = floorTo(db, kBlockMs);
  // Days 30 to 99 give ba at day 32 and bb at day 96: days 30 and 31 are read with their hours,
  // blocks 1 and 2 cover 32 to 95, and the four days from 96 become a run.
  if (ba < bb) {
    wholeDays(da, ba);
    wholeDays(bb, db);
    plan.blocks.push_back({i, ba / kBlockMs, bb / kBlockMs});
  } else {
    wholeDays(da, db);
  }
}

const std::string& dayColumns() {
  static const std::string s = [] {
    std::string cols = "bucket, dim, billable, seconds";
    for (int h = 0; h < kHourColumns; ++h) cols += ", h" + std::to_string(h);
    cols += ", entries";
    for (int h = 0; h < kHourColumns; ++h) cols += ", n" + std::to_string(h);
    return cols;
  }();
  return s;
}

// The rows of one kind (a fixed letter of ours, written into the SQL so that the index of member rows,
// which holds only kind 'u', can serve it), and of one key when asked.
struct Filter {
  // May carry an INDEXED BY clause, so it belongs right after FROM. SQLite refuses a query whose
  // named index cannot serve it, so the conditions on kind and level must keep fitting that index.
  std::string table;  // what to read from
  std::string sql;    // the condition
  std::vector<Value> params;
};
// The kind goes into the SQL as text, not as a parameter, so anything but the four known letters
// throws.
Filter filterOf(Connection& c, const std::string& ws, char kind, const std::optional<std::string>& dim) {
  if (kind != 'p' && kind != 'u' && kind != 't' && kind != 'r') throw std::invalid_argument("unknown rollup kind");
  Filter f{"time_rollups", std::string("workspace_id = ? AND kind = '") + kind + "'", {ws}};
  if (dim) {
    f.sql += " AND dim = ?";
    f.params.emplace_back(*dim);
    // Without statistics SQLite walks every member's rows by the key; PostgreSQL has them and needs no hint.
    if (kind == 'u' && c.engine() == Engine::sqlite) f.table = "time_rollups INDEXED BY time_rollups_member_days";
  }
  return f;
}

// Appends, so the filter's own placeholders must come before the added ones in the SQL.
std::vector<Value> with(std::vector<Value> params, std::initializer_list<Value> more) {
  params.insert(params.end(), more);
  return params;
}

void addDays(Connection& c, const Filter& f, const Plan& plan, std::vector<Sums>& out) {
  // Neighbouring days are read in one range; a gap of a few empty days costs less than another query.
  constexpr std::int64_t kJoinGap = 4;
  auto it = plan.days.begin();
  while (it != plan.days.end()) {
    auto last = it;
    // The gap is measured from the last day joined, so days 10, 14 and 18 form one range, while 10
    // and 15 take two queries.
    for (auto next = std::next(last); next != plan.days.end() && next->first - last->first <= kJoinGap; ++next) last = next;
    auto rows = c.query("SELECT " + dayColumns() + " FROM " + f.table + " WHERE " + f.sql +
                            " AND level = 0 AND bucket >= ? AND bucket <= ?",
                        with(f.params, {it->first, last->first}));
    for (const auto& r : rows) {
      // A joined range also returns rows of the days in its gaps, which no segment asked for.
      auto pieces = plan.days.find(r.integer(0));
      if (pieces == plan.days.end()) continue;
      Key key{r.text(1), r.boolean(2)};
      for (const auto& p : pieces->second) {
        auto& sum = out[p.segment][key];
        // The day's totals equal the sum of its 24 hour columns, so a whole day needs just two
        // reads.
        if (p.fromHour == 0 && p.toHour == kHourColumns) {
          sum.seconds += r.integer(3);
          sum.entries += r.integer(kFirstHour + kHourColumns);
          continue;
        }
        // For hours 22 to 24 this reads columns 26 and 27 for seconds, and 51 and 52 for counts;
        // column 28 between them is the day's total of entries.
        for (int h = p.fromHour; h < p.toHour; ++h) {
          sum.seconds += r.integer(kFirstHour + static_cast<std::size_t>(h));
          sum.entries += r.integer(kFirstHour + kHourColumns + 1 + static_cast<std::size_t>(h));
        }
      }
    }
    it = std::next(last);
  }
}

void addRuns(Connection& c, const Filter& f, int level, const std::vector<Stretch>& runs, std::vector<Sums>& out) {
  for (const auto& b : runs)
    for (const auto& r : c.query("SELECT dim, billable, SUM(seconds), SUM(entries) FROM " + f.table + " WHERE " + f.sql +
                                     " AND level = ? AND bucket >= ? AND bucket < ? GROUP BY dim, billable",
                                 with(f.params, {std::int64_t{level}, b.from, b.to}))) {
      auto& sum = out[b.segment][Key{r.text(0), r.boolean(1)}];
      sum.seconds += r.integer(2);
      sum.entries += r.integer(3);
    }
}

// The entries themselves, for stretches the rollups do not split finely enough.
void addRaw(Connection& c, const std::string& ws, char kind, const std::optional<std::string>& dim, std::int64_t from,
            std::int64_t to, Sums& target) {
  // The dim is computed inside the subquery, so its condition sits outside, and its parameter
  // comes last. Running entries count with 0 seconds.
  auto sql = "SELECT c.dim, c.billable, SUM(c.sec), COUNT(*), SUM(c.fin) FROM (" +
             contributions(kind, "time_entries e", "e.workspace_id = ? AND e.start_time >= ? AND e.start_time < ?") +
             ") c" + (dim ? " WHERE c.dim = ?" : "") + " GROUP BY c.dim, c.billable";
  std::vector<Value> params{ws, from, to};
  if (dim) params.emplace_back(*dim);
  for (const auto& r : c.query(sql, params)) {
    auto& sum = target[Key{r.text(0), r.boolean(1)}];
    sum.seconds += r.integer(2);
    sum.entries += r.integer(3);
    sum.finished += r.integer(4);
  }
}

}  // namespace

// Result i covers [bounds[i], bounds[i + 1]). Equal or descending neighbours leave an empty result
// in place, so positions still match the bounds.
std::vector<Sums> segments(Connection& c, const std::string& workspaceId, char kind,
                           const std::vector<std::int64_t>& bounds, const std::optional<std::string>& dim) {
  if (bounds.size() < 2) return {};
  std::vector<Sums> out(bounds.size() - 1);
  Plan plan;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
    if (bounds[i] < bounds[i + 1]) planSegment(plan, i, bounds[i], bounds[i + 1]);
  auto filter = filterOf(c, workspaceId, kind, dim);
  addDays(c, filter, plan, out);
  addRuns(c, filter, 0, plan.dayRuns, out);
  addRuns(c, filter, 1, plan.blocks, out);
  for (const auto& s : plan.raw) addRaw(c, workspaceId, kind, dim, s.from, s.to, out[s.segment]);
  // Finished counts are not kept per hour, so segments do not report them; hours without entries of a key
  // that other hours of its day have are no group.
  for (auto& sums : out) {
    std::erase_if(sums, [](const auto& kv) { return kv.second.entries == 0; });
    for (auto& [key, sum] : sums) sum.finished = 0;
  }
  return out;
}

// Each entry is in both levels, so only one may be summed; blocks have the fewest rows. Entries
// that start before 0 or from kEnd on are scanned.
Sums allTime(Connection& c, const std::string& workspaceId, char kind) {
  Sums out;
  auto filter = filterOf(c, workspaceId, kind, std::nullopt);
  for (const auto& r : c.query("SELECT dim, billable, SUM(seconds), SUM(entries), SUM(finished) FROM time_rollups WHERE " +
                                   filter.sql + " AND level = 1 GROUP BY dim, billable",
                               filter.params)) {
    auto& sum = out[Key{r.text(0), r.boolean(1)}];
    sum.seconds += r.integer(2);
    sum.entries += r.integer(3);
    sum.finished += r.integer(4);
  }
  addRaw(c, workspaceId, kind, std::nullopt, kBeforeAll, 0, out);
  addRaw(c, workspaceId, kind, std::nullopt, kEnd, kAfterAll, out);
  return out;
}

// Cuts the spans at each local midnight; piece i runs from bounds[i] to bounds[i + 1] and lies on
// days[i]. Spans must be ascending and adjoin, as only the last end is stored. A change of offset
// within a day gives two pieces with the same day number.
LocalDays localDays(const std::vector<domain::TimeZone::OffsetSpan>& spans) {
  // Rounds down for negatives too: an instant 1 ms before 1970 is on day -1, where plain division
  // gives 0.
  auto floorDiv = [](std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  LocalDays p;
  if (spans.empty()) return p;
  for (const auto& s : spans)
    for (std::int64_t t = s.fromMs; t < s.toMs;) {
      std::int64_t day = floorDiv(t + s.offsetMs, kDayMs);
      p.bounds.push_back(t);
      p.days.push_back(day);
      // At +2 hours, instant 0 is on day 0, and the next cut falls at 79,200,000, which is 22:00
      // UTC.
      t = std::min(s.toMs, (day + 1) * kDayMs - s.offsetMs);
    }
  p.bounds.push_back(spans.back().toMs);
  return p;
}

// Keyed by bit, to take a mask of kind 'r' apart: mask 5 stands for the tags with bits 1 and 4.
std::map<std::int64_t, std::string> ratedTags(Connection& c, const std::string& workspaceId) {
  std::map<std::int64_t, std::string> out;
  for (const auto& r : c.query("SELECT bit, tag_id FROM rollup_rated_tags WHERE workspace_id = ?", {workspaceId}))
    out[r.integer(0)] = r.text(1);
  return out;
}

// Recounts every kind from the entries and reports rows that are missing, differ or have no entry
// behind them; an empty result means they agree. It changes nothing.
std::vector<Difference> verify(Connection& c, const std::string& workspaceId) {
  using Values = std::vector<std::int64_t>;
  using RowKey = std::tuple<int, std::int64_t, std::string, bool>;
  std::vector<Difference> out;
  for (char kind : {'p', 'u', 't', 'r'}) {
    auto read = [](const Rows& rows) {
      std::map<RowKey, Values> m;
      for (const auto& r : rows) {
        Values v;
        // The first six columns identify the row and the rest are sums, so both queries must yield
        // the order of columns().
        for (std::size_t i = 6; i < r.size(); ++i) v.push_back(r.integer(i));
        // A row of zeros means the same as no row, so a leftover empty one is no difference.
        if (std::all_of(v.begin(), v.end(), [](std::int64_t x) { return x == 0; })) continue;
        m[RowKey{static_cast<int>(r.integer(2)), r.integer(3), r.text(4), r.boolean(5)}] = std::move(v);
      }
      return m;
    };
    auto expected = read(c.query(
        rollupRows(contributions(kind, "time_entries e", "e.workspace_id = ?"), +1), {workspaceId}));
    auto stored = read(c.query("SELECT " + columns() + " FROM time_rollups WHERE workspace_id = ? AND kind = ?",
                               {workspaceId, std::string(1, kind)}));
    auto report = [&](const RowKey& k, const char* what) {
      out.push_back({workspaceId, kind, std::get<0>(k), std::get<1>(k), std::get<2>(k), std::get<3>(k), what});
    };
    for (const auto& [k, v] : expected) {
      auto it = stored.find(k);
      if (it == stored.end()) report(k, "missing");
      else if (it->second != v) report(k, "differs");
    }
    for (const auto& [k, v] : stored)
      if (!expected.contains(k)) report(k, "not backed by any entry");
  }
  return out;
}

}  // namespace orvella::store::rollups
