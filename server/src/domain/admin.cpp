/*
 * Lists feature flags, changes them and manages their overrides for single users or workspaces. An
 * existence check shares one database call with the read or change it guards, and store rows are
 * turned into the domain's own structs before they leave. The methods take no user, so
 * requireAdministrator has to be called before them. A missing flag or override ends in notFound,
 * unusable input in invalid.
 */
#include "domain/admin.hpp"

#include "domain/errors.hpp"
#include "store/admin_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {
FlagSettings toSettings(const store::flags::FlagRow& r) {
  return {r.id, r.key, r.description, r.enabled, r.rolloutPercentage, r.overrideCount};
}

FlagOverride toOverride(const store::flags::OverrideRow& r) { return {r.id, r.userId, r.workspaceId, r.enabled}; }

void requireFlag(store::Connection& c, const std::string& flagId) {
  if (!store::admin::flagById(c, flagId)) throw notFound("Feature flag not found");
}
}  // namespace

void requireAdministrator(const User& user) {
  if (!user.isAdmin) throw forbidden("Only administrators can do this");
}

std::vector<FlagSettings> FlagAdministration::list() {
  auto rows = db_.read([](store::Connection& c) { return store::flags::list(c); });
  std::vector<FlagSettings> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(toSettings(r));
  return out;
}

FlagSettings FlagAdministration::update(const std::string& flagId, std::optional<bool> enabled,
                                        std::optional<std::int64_t> rollout) {
  if (!enabled && !rollout) throw invalid("Send enabled, rolloutPercentage or both");
  // Checked while still 64 bits wide, so the later narrowing to int cannot alter the value. Both 0
  // and 100 are allowed.
  if (rollout && (*rollout < 0 || *rollout > 100)) throw invalid("rolloutPercentage must be a whole number from 0 to 100");
  return db_.write([&](store::Connection& c) {
    // Read inside the write, so a field that was not sent keeps its current value rather than one
    // from an older read.
    auto f = store::admin::flagById(c, flagId);
    if (!f) throw notFound("Feature flag not found");
    if (enabled) f->enabled = *enabled;
    if (rollout) f->rolloutPercentage = static_cast<int>(*rollout);
    store::admin::updateFlag(c, f->id, f->enabled, f->rolloutPercentage, nowMs());
    return toSettings(*f);
  });
}

std::vector<FlagOverride> FlagAdministration::overrides(const std::string& flagId) {
  auto rows = db_.read([&](store::Connection& c) {
    requireFlag(c, flagId);
    return store::admin::overridesOf(c, flagId);
  });
  std::vector<FlagOverride> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(toOverride(r));
  return out;
}

FlagOverride FlagAdministration::setOverride(const std::string& flagId, const FlagOverride& wanted) {
  bool byUser = wanted.userId && !wanted.userId->empty();
  bool byWorkspace = wanted.workspaceId && !wanted.workspaceId->empty();
  // Equal flags mean that neither or both targets were given. An empty string counts as not given:
  // userId "u1" with an empty workspaceId passes, and workspaceId becomes nullopt below.
  if (byUser == byWorkspace) throw invalid("Give exactly one of userId and workspaceId");
  // A lambda, so that the whole lookup and insert can run a second time. wanted.id is not used:
  // the result carries the existing row's ID or a new one.
  auto write = [&] {
    return db_.write([&](store::Connection& c) {
      requireFlag(c, flagId);
      if (byUser && !store::admin::userExists(c, *wanted.userId)) throw invalid("There is no user with this ID");
      if (byWorkspace && !store::admin::workspaceExists(c, *wanted.workspaceId))
        throw invalid("There is no workspace with this ID");
      std::optional<std::string> userId = byUser ? wanted.userId : std::nullopt;
      std::optional<std::string> workspaceId = byWorkspace ? wanted.workspaceId : std::nullopt;
      if (auto existing = store::admin::overrideForTarget(c, flagId, userId, workspaceId)) {
        store::admin::setOverrideEnabled(c, existing->id, wanted.enabled);
        existing->enabled = wanted.enabled;
        return toOverride(*existing);
      }
      store::flags::OverrideRow row{crypto::newId(), flagId, userId, workspaceId, wanted.enabled};
      store::admin::insertOverride(c, row, nowMs());
      return toOverride(row);
    });
  };
  try {
    return write();
  } catch (const store::DbError& e) {
    // Two administrators adding the same target at once: the second finds the first's row now.
    if (e.kind() != store::DbError::Kind::uniqueViolation) throw;
    // Tried once more only; a second violation goes to the caller.
    return write();
  }
}

void FlagAdministration::removeOverride(const std::string& flagId, const std::string& overrideId) {
  db_.write([&](store::Connection& c) {
    requireFlag(c, flagId);
    // The delete below names only the override, so this lookup is where the override and the flag
    // are tied together.
    if (!store::admin::overrideById(c, flagId, overrideId)) throw notFound("Override not found");
    store::admin::removeOverride(c, overrideId);
  });
}

}  // namespace orvella::domain
