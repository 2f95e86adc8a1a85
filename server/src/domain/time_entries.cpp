/*
 * Runs the timer and the recorded entries of a workspace. A change is checked and saved inside one
 * database write, and the event for the entry's user is published only after that write returns,
 * so a refused change announces nothing. Trackers are not called while saving: sendTime and
 * takeBackTime work afterwards on the entry that stop, update or remove returned. The listing
 * methods first settle whose entries the caller may see, then read.
 */
#include "domain/time_entries.hpp"

#include "domain/entry_rights.hpp"
#include "domain/errors.hpp"
#include "domain/instant_bounds.hpp"
#include "domain/validation.hpp"
#include "store/time_entries_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/days.hpp"
#include "util/log.hpp"

namespace orvella::domain {

namespace {

constexpr std::size_t kMaxDescription = 2000;

// Text that is only whitespace becomes no description, and that is decided before the length
// check, so 3000 spaces clear the field instead of failing. Other text is kept as typed, outer
// spaces included, and those spaces count toward the limit.
std::optional<std::string> cleanDescription(const std::optional<std::string>& d) {
  if (!d || trim(*d).empty()) return std::nullopt;
  if (utf8Length(*d) > kMaxDescription) throw invalid("Description must be at most 2000 characters");
  return *d;
}

// For the description and the project, an absent outer optional means "leave it", while a present
// one holding nothing clears the field; an empty project id clears it too. Tags are not handled
// here, since they are written separately with replaceTags once the entry's row exists. The order
// of start and end is left to the callers, whose rules differ.
void apply(TimeEntry& e, const EntryFields& f) {
  if (f.description) e.description = cleanDescription(*f.description);
  if (f.projectId) e.projectId = (*f.projectId && !(*f.projectId)->empty()) ? *f.projectId : std::nullopt;
  if (f.billable) e.billable = *f.billable;
  if (f.startMs) e.startMs = *f.startMs;
  if (f.endMs) e.endMs = *f.endMs;
}

bool isUnique(const store::DbError& e) { return e.kind() == store::DbError::Kind::uniqueViolation; }

}  // namespace

// Falls back to the entry passed in when it was deleted while the push was under way.
TimeEntry TimeEntryService::withLinksNow(TimeEntry e) {
  if (e.links.empty()) return e;
  return db_.read([&](store::Connection& c) { return store::entries::byId(c, e.id); }).value_or(std::move(e));
}

// Takes the caller's connection so that the checks run in the same write as the change that relies
// on them.
void TimeEntryService::checkReferences(store::Connection& c, const std::string& workspaceId, const TimeEntry& e,
                                       const std::optional<std::vector<std::string>>& tagIds) {
  if (e.projectId && !store::entries::projectInWorkspace(c, workspaceId, *e.projectId))
    throw invalid("Project not found in this workspace");
  if (tagIds) {
    // The store answers with a count, so repeats must go before comparing: {a, b, a} becomes {a,
    // b} and has to match 2 tags, where the raw list would demand 3.
    std::vector<std::string> unique(tagIds->begin(), tagIds->end());
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    if (store::entries::tagsInWorkspace(c, workspaceId, unique) != unique.size())
      throw invalid("Tag not found in this workspace");
  }
}

TimeEntry TimeEntryService::start(const WorkspaceAccess& access, const EntryFields& fields) {
  if (!access.can(Action::trackTime)) throw forbidden("Viewers cannot track time");
  auto now = nowMs();
  TimeEntry e;
  e.id = crypto::newId();
  e.workspaceId = access.workspaceId;
  e.userId = access.userId;
  apply(e, fields);
  // apply may have copied an end time from the request; a timer starts without one, so it is
  // dropped here. The start defaults to the time of this call. A device clock that runs slightly
  // ahead is tolerated: a start 45 seconds from now passes, one 61 seconds from now is refused.
  e.startMs = fields.startMs.value_or(now);
  e.endMs.reset();
  if (e.startMs > now + 60000) throw invalid("A timer cannot start in the future");
  try {
    auto started = db_.write([&](store::Connection& c) {
      // Gives the usual answer to a second start. It cannot settle two simultaneous starts, which
      // is why the unique violation below leads to the same message.
      if (store::entries::runningOf(c, access.userId)) throw conflict("A timer is already running");
      checkReferences(c, access.workspaceId, e, fields.tagIds);
      store::entries::insert(c, e, now);
      if (fields.tagIds) store::entries::replaceTags(c, e.id, *fields.tagIds);
      return *store::entries::byId(c, e.id);
    });
    events_.publish(access.userId, TimerEvent::started);
    return started;
  } catch (const store::DbError& err) {
    // Two devices starting at the same moment: the unique index on running entries lets one through.
    if (isUnique(err)) throw conflict("A timer is already running");
    throw;
  }
}

TimeEntry TimeEntryService::stop(const std::string& userId) {
  auto stopped = db_.write([&](store::Connection& c) {
    // The row is read with a lock because the end is computed from the start just read; an edit of
    // the start in between could otherwise leave an end that lies before it.
    auto e = store::entries::runningOf(c, userId, store::entries::Lock::forUpdate);
    if (!e) throw notFound("No timer is running");
    auto now = nowMs();
    // A start may lie up to a minute ahead. If it is 45 seconds from now, the end becomes that
    // same start and the entry has zero length, not a negative one.
    e->endMs = std::max(now, e->startMs);
    // Only the end is written: the other fields are whatever the latest edit left.
    if (!store::entries::finish(c, e->id, *e->endMs, now)) throw notFound("No timer is running");
    return *e;
  });
  events_.publish(userId, TimerEvent::stopped);
  return stopped;
}

// The push comes first and the entry is read again after it, because pushing writes the outcome to
// the stored links and not to the copy in saved.
SavedEntry TimeEntryService::sendTime(const TimeEntry& saved, const Pusher& by) {
  auto results = pushes_.pushEntry(saved, by);
  return {withLinksNow(saved), std::move(results)};
}

std::optional<TimeEntry> TimeEntryService::current(const std::string& userId) {
  return db_.read([&](store::Connection& c) { return store::entries::runningOf(c, userId); });
}

TimeEntry TimeEntryService::create(const WorkspaceAccess& access, const EntryFields& fields) {
  if (!access.can(Action::trackTime)) throw forbidden("Viewers cannot track time");
  if (!fields.startMs) throw invalid("Field 'startTime' is required");
  if (!fields.endMs) throw invalid("Field 'endTime' is required");
  // Equal times are refused here: a start and end of 1000 fail, an end of 1001 passes.
  if (*fields.endMs <= *fields.startMs) throw invalid("The end time must be after the start time");
  TimeEntry e;
  e.id = crypto::newId();
  e.workspaceId = access.workspaceId;
  e.userId = access.userId;
  apply(e, fields);
  auto created = db_.write([&](store::Connection& c) {
    checkReferences(c, access.workspaceId, e, fields.tagIds);
    store::entries::insert(c, e, nowMs());
    if (fields.tagIds) store::entries::replaceTags(c, e.id, *fields.tagIds);
    return *store::entries::byId(c, e.id);
  });
  // "synced" is what readers take as "entry lists changed".
  events_.publish(access.userId, TimerEvent::synced);
  return created;
}

TimeEntry TimeEntryService::update(const WorkspaceAccess& access, const std::string& id, const EntryFields& fields) {
  auto updated = db_.write([&](store::Connection& c) {
    auto e = changeableEntry(c, access, id, "Your role does not allow changing this entry");
    // Taken before apply, which may set the end time and so make a running entry look finished.
    // Without it, an edit could stop the timer without going through stop and its event.
    bool wasRunning = e.running();
    apply(e, fields);
    if (wasRunning && fields.endMs) throw invalid("Stop the timer to set an end time");
    // Equal times pass here, unlike in create, because stop can store an entry of zero length and
    // its other fields must stay editable.
    if (e.endMs && *e.endMs < e.startMs) throw invalid("The end time must be after the start time");
    // The one-minute limit applies to running entries only; a finished entry may lie in the
    // future.
    if (!e.endMs && e.startMs > nowMs() + 60000) throw invalid("A running timer cannot start in the future");
    checkReferences(c, access.workspaceId, e, fields.tagIds);
    store::entries::update(c, e, nowMs());
    if (fields.tagIds) store::entries::replaceTags(c, e.id, *fields.tagIds);
    return *store::entries::byId(c, e.id);
  });
  // The event goes to the entry's owner, who need not be the caller. A finished entry only changes
  // lists, hence synced.
  events_.publish(updated.userId, updated.running() ? TimerEvent::updated : TimerEvent::synced);
  return updated;
}

TimeEntry TimeEntryService::remove(const WorkspaceAccess& access, const std::string& id) {
  auto removed = db_.write([&](store::Connection& c) {
    // Read before the row is deleted: the return value, the choice of event and a later
    // takeBackTime with its links all depend on this copy.
    auto e = changeableEntry(c, access, id, "Your role does not allow deleting this entry");
    store::entries::remove(c, id);
    return e;
  });
  events_.publish(removed.userId, removed.running() ? TimerEvent::discarded : TimerEvent::synced);
  return removed;
}

void TimeEntryService::takeBackTime(const TimeEntry& removed, const std::string& actorId) {
  // The time no longer exists here, so it must not stay booked in the trackers either; the entry is gone
  // whatever they answer.
  for (const auto& l : removed.links)
    if (auto remote = pushes_.removeRemote(removed, l, actorId); remote.error)
      log::warn("The tracker time entry of a deleted entry's link could not be removed: " + *remote.error);
}

// No value in the result means no restriction to one user. An empty member id counts as not given,
// and asking for one's own id needs no extra right.
std::optional<std::string> TimeEntryService::whoseEntries(const WorkspaceAccess& access,
                                                          const std::optional<std::string>& memberId) {
  bool seesOthers = access.can(Action::readOthersEntries);
  if (memberId && !memberId->empty()) {
    if (*memberId != access.userId && !seesOthers) throw forbidden("Your role does not allow viewing other members' entries");
    return *memberId;
  }
  if (seesOthers) return std::nullopt;
  return access.userId;
}

EntryFilter TimeEntryService::pageFilter(const WorkspaceAccess& access, EntryFilter filter,
                                         const std::optional<std::string>& memberId) {
  // Workspace and user are overwritten whatever the incoming filter says, so a request cannot
  // widen its own scope through them. Callers of page must pass the result of this method, since
  // page itself checks nothing.
  filter.workspaceId = access.workspaceId;
  filter.userId = whoseEntries(access, memberId);
  // The overview pages sum a project's, client's or tag's entries from pages of up to 10,000.
  if (filter.limit < 1 || filter.limit > 10000) throw invalid("'limit' must be between 1 and 10000");
  if (filter.offset < 0) throw invalid("'offset' must not be negative");
  return filter;
}

EntryPage TimeEntryService::page(const EntryFilter& checked) {
  return db_.read([&](store::Connection& c) { return store::entries::page(c, checked); });
}

std::vector<DailyTotal> TimeEntryService::dailyTotals(const WorkspaceAccess& access, std::optional<std::int64_t> fromMs,
                                                      std::optional<std::int64_t> toMs,
                                                      const std::optional<std::string>& memberId, const TimeZone& zone) {
  auto userId = whoseEntries(access, memberId);
  // Without bounds: the last year up to tomorrow, which is what any view shows at once.
  std::int64_t to = toMs.value_or(nowMs() + kMsPerDay) + 1;  // inclusive upper bound
  // With only an upper bound given, the period is the 366 days that end there. Because of the
  // added millisecond, equal bounds still form a period of 1 ms, while an upper bound before the
  // lower one returns an empty list.
  std::int64_t from = fromMs.value_or(to - 366 * kMsPerDay);
  if (to <= from) return {};
  requirePeriodInLimit(to - from);
  // The offset can change within the period, as at a daylight saving switch, so the zone is handed
  // to the store as spans and not as a single offset.
  auto spans = zone.offsetSpans(from, to);
  auto rows = db_.read([&](store::Connection& c) { return store::entries::dailyTotals(c, access.workspaceId, userId, spans); });
  std::vector<DailyTotal> out;
  out.reserve(rows.size());
  for (auto& [day, seconds] : rows) out.push_back({civilFromDayNumber(day).text(), seconds});
  return out;
}

std::vector<EntrySuggestion> TimeEntryService::suggestions(const WorkspaceAccess& access, const std::string& query) {
  // This limit counts bytes, before trimming, unlike the one for descriptions: 300 two-byte
  // characters make 600 and are refused.
  if (query.size() > 500) throw invalid("The search text is too long");
  return db_.read([&](store::Connection& c) {
    return store::entries::suggestions(c, access.workspaceId, access.userId, trim(query), 10);
  });
}

}  // namespace orvella::domain
