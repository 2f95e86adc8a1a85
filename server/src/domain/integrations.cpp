/*
 * Manages users' connections to issue trackers and passes their searches and lookups on to the
 * matching tracker. An instance is loaded, checked for its owner, and opened, which puts its
 * decrypted secrets among the plain settings for the call; what goes back to the user is masked
 * instead. Input is checked before the tracker is asked, and a slot of the user's call quota is
 * held during each tracker call. Saving tests a changed connection first and writes afterwards,
 * outside that slot. Mapping changes read and write the instance within one transaction.
 */
#include "domain/integrations.hpp"

#include <future>

#include "domain/errors.hpp"
#include "store/integrations_store.hpp"
#include "store/links_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {

constexpr std::size_t kSettingLength = 2048;
constexpr std::int64_t kDefaultProjectPage = 50;
// Link targets a combined search offers from the projects' side.
constexpr std::int64_t kProjectTargets = 20;
// Bullets: outside the visible ASCII that tracker keys are made of, so a mask is never taken for a key.
constexpr const char* kMask = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
// Shorter keys keep even their end to themselves.
constexpr std::size_t kShownTailFrom = 12;

const char* kNotFound = "Integration not found";

// Text of nothing but blanks has no first character to keep; without the early return, substr
// would throw on npos.
std::string trimmed(const std::string& s) {
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A sealed secret opens only for the instance and field it was sealed for.
std::string secretContext(const std::string& instanceId, const std::string& key) {
  // Sealing (create, save) and opening (opened, masked) must build the same string. A different
  // form here would leave the secrets already stored unreadable.
  return "integration-instance:" + instanceId + ":" + key;
}

bool isSecret(const TrackerSettingsField& f) { return f.type == "password"; }

// The length counts after trimming. A missing or blank name passes and gives an empty one.
std::string checkedName(const std::optional<std::string>& raw, std::size_t maxLength) {
  auto name = trimmed(raw.value_or(""));
  if (name.size() > maxLength) throw invalid("Name must be at most " + std::to_string(maxLength) + " characters");
  return name;
}

// A user name or password in an address would travel into every message, error and log line that names it.
void checkAddress(const TrackerSettingsField& f, const std::string& value) {
  // Only the part between the scheme and the first '/', '?' or '#' is searched, so an '@' later in
  // a path or query is accepted. An address without "://" is searched from its start.
  auto scheme = value.find("://");
  auto from = scheme == std::string::npos ? 0 : scheme + 3;
  auto end = value.find_first_of("/?#", from);
  auto authority = value.substr(from, end == std::string::npos ? std::string::npos : end - from);
  if (authority.find('@') != std::string::npos)
    throw invalid("Enter the " + f.label + " without a user name or password: the API key signs in");
}

// The connection form's values, every key one of the kind's fields.
void checkSettings(const TrackerKind& kind, const std::map<std::string, std::string>& settings) {
  for (const auto& [key, value] : settings) {
    const TrackerSettingsField* field = nullptr;
    for (const auto& f : kind.settingsFields)
      if (f.key == key) field = &f;
    // The key comes from the request, so at most 64 bytes of it are repeated in the message.
    if (!field) throw invalid("Unknown setting for " + kind.name + ": " + key.substr(0, 64));
    if (value.size() > kSettingLength)
      throw invalid("Setting " + key + " must be at most " + std::to_string(kSettingLength) + " characters");
    if (field->type == "url") checkAddress(*field, value);
  }
}

// Whether the instance now points at another tracker: then the ids of the entries it booked name nothing
// there, or someone else's time. A trailing '/' is the same address.
bool addressChanged(const TrackerKind& kind, const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
  // A missing address equals an empty one, and surrounding blanks do not count as a change.
  auto address = [](const std::map<std::string, std::string>& m, const std::string& key) {
    auto it = m.find(key);
    auto v = it == m.end() ? std::string() : trimmed(it->second);
    while (!v.empty() && v.back() == '/') v.pop_back();
    return v;
  };
  for (const auto& f : kind.settingsFields)
    if (f.type == "url" && address(before, f.key) != address(after, f.key)) return true;
  return false;
}

// The limit applies to the trimmed text. A blank query becomes an empty one and is not refused
// here.
std::string checkedQuery(const std::string& raw, std::size_t maxLength, const char* what) {
  auto q = trimmed(raw);
  if (q.size() > maxLength)
    throw invalid(std::string(what) + " must be at most " + std::to_string(maxLength) + " characters");
  return q;
}

void checkText(const std::string& text, std::size_t maxLength, const std::string& what) {
  if (text.size() > maxLength)
    throw invalid(what + " must be at most " + std::to_string(maxLength) + " characters");
}

// Used for each plain text-to-text mapping. The number of entries is checked before their texts,
// keys may not be empty, but values may.
void checkMap(const std::map<std::string, std::string>& m, const IntegrationLimits& limits, const std::string& what) {
  if (m.size() > limits.entriesPerMapping)
    throw invalid(what + " may hold at most " + std::to_string(limits.entriesPerMapping) + " entries");
  for (const auto& [k, v] : m) {
    if (k.empty()) throw invalid(what + " may not have an empty key");
    checkText(k, limits.textLength, what + " keys");
    checkText(v, limits.textLength, what + " values");
  }
}

void checkFormat(const std::optional<std::string>& format, const std::string& what) {
  if (format && *format != "bool") throw invalid(what + " format must be \"bool\" or absent");
}

}  // namespace

// The tracker pointers are kept as handed in and used by nearly every method, so the trackers must
// outlive the service.
IntegrationService::IntegrationService(store::Database& db, std::vector<IssueTracker*> trackers,
                                       const crypto::SecretBox& secrets, TrackerCallQuota& calls,
                                       IntegrationLimits limits)
    : db_(db), trackers_(std::move(trackers)), secrets_(secrets), calls_(calls), limits_(limits) {}

// Twelve characters ending in "1234" become eight bullets and "1234"; eleven become the bullets
// alone. resolveSettings recognises an untouched secret by comparing with this result, so the same
// secret must always give the same mask.
std::string IntegrationService::maskedSecret(const std::string& plain) {
  if (plain.empty()) return {};
  return plain.size() >= kShownTailFrom ? kMask + plain.substr(plain.size() - 4) : kMask;
}

// Returns nullptr for an id that no configured tracker has. Callers check this before they use the
// result, except opened, which relies on its callers having done so.
IssueTracker* IntegrationService::trackerFor(const std::string& integrationId) const {
  for (auto* t : trackers_)
    if (t->kind().id == integrationId) return t;
  return nullptr;
}

// The returned instance still has its secrets sealed. An instance whose tracker is not configured
// counts as not found too, which lets opened use the tracker without checking.
IntegrationInstance IntegrationService::owned(const std::string& userId, const std::string& instanceId) {
  auto found = db_.read([&](store::Connection& c) { return store::integrations::find(c, instanceId); });
  // Another user's instance is as unknown as a missing one.
  if (!found || found->userId != userId || !trackerFor(found->integrationId)) throw notFound(kNotFound);
  return *found;
}

// Needs an instance whose tracker is known, as owned and open make sure. The decrypted secrets go
// into connection.settings only; out.instance keeps the sealed ones, and its settings stay plain
// fields.
OpenInstance IntegrationService::opened(IntegrationInstance instance) {
  OpenInstance out;
  out.tracker = trackerFor(instance.integrationId);
  out.connection.settings = instance.settings;
  // A secret that does not open is left out of the connection rather than failing the call here.
  for (const auto& [key, sealed] : instance.sealedSecrets)
    if (auto plain = secrets_.open(sealed, secretContext(instance.id, key))) out.connection.settings[key] = *plain;
  // Moved last, because the loop above still reads the instance's id and sealed secrets.
  out.instance = std::move(instance);
  return out;
}

// Works on its own copy. Every sealed secret turns into a setting holding its mask, or an empty
// text when it cannot be opened, and the sealed form is removed from what is returned.
IntegrationInstance IntegrationService::masked(IntegrationInstance instance) const {
  for (const auto& [key, sealed] : instance.sealedSecrets) {
    auto plain = secrets_.open(sealed, secretContext(instance.id, key));
    instance.settings[key] = plain ? maskedSecret(*plain) : std::string();
  }
  instance.sealedSecrets.clear();
  return instance;
}

// Does not check whose instance it is; openOwned adds that. Both answer nullopt where owned would
// throw.
std::optional<OpenInstance> IntegrationService::open(const std::string& instanceId) {
  auto found = db_.read([&](store::Connection& c) { return store::integrations::find(c, instanceId); });
  if (!found || !trackerFor(found->integrationId)) return std::nullopt;
  return opened(std::move(*found));
}

std::optional<OpenInstance> IntegrationService::openOwned(const std::string& userId, const std::string& instanceId) {
  auto o = open(instanceId);
  if (!o || o->instance.userId != userId) return std::nullopt;
  return o;
}

// Each configured tracker gets a view, even when the user has no instance of it. Instances of a
// tracker that is not configured do not appear.
std::vector<IntegrationKindView> IntegrationService::list(const std::string& userId) {
  auto instances = db_.read([&](store::Connection& c) { return store::integrations::listForUser(c, userId); });
  std::vector<IntegrationKindView> out;
  for (auto* t : trackers_) {
    IntegrationKindView view{&t->kind(), {}};
    for (const auto& i : instances)
      if (i.integrationId == t->kind().id) view.instances.push_back(masked(i));
    out.push_back(std::move(view));
  }
  return out;
}

namespace {

// The settings a form sent, made whole for a call: a secret sent back as its mask (or left out) is the
// stored one. The stored secret goes only to the address it was saved with, so that changing the address
// cannot send it somewhere else. Returns the error text when the secret must be entered again.
std::optional<std::string> resolveSettings(const TrackerKind& kind, std::map<std::string, std::string>& settings,
                                           const std::map<std::string, std::string>& storedPlain,
                                           const std::map<std::string, std::string>& storedSecrets) {
  // Changes the caller's settings in place, so they are ready for a call only when nullopt comes
  // back. storedSecrets must hold decrypted values, since they are compared as masks and copied
  // into the settings.
  bool keptSecret = false;
  std::string keptLabel;
  for (const auto& f : kind.settingsFields) {
    if (!isSecret(f)) continue;
    auto stored = storedSecrets.find(f.key);
    if (stored == storedSecrets.end() || stored->second.empty()) continue;
    auto sent = settings.find(f.key);
    // A newly typed secret differs from the mask and is used as sent. So is an emptied field:
    // secretsOf then drops it, and saving removes the stored secret.
    if (sent == settings.end() || sent->second == IntegrationService::maskedSecret(stored->second)) {
      settings[f.key] = stored->second;
      keptSecret = true;
      keptLabel = f.label;
    }
  }
  // When every secret was typed anew or none is stored, the address may change freely.
  if (!keptSecret) return std::nullopt;
  for (const auto& f : kind.settingsFields) {
    if (f.type != "url") continue;
    auto sent = settings.find(f.key);
    auto was = storedPlain.find(f.key);
    std::string sentValue = sent == settings.end() ? "" : trimmed(sent->second);
    std::string wasValue = was == storedPlain.end() ? "" : trimmed(was->second);
    // Stricter than addressChanged: apart from surrounding blanks the texts must be equal, so even
    // an added trailing '/' asks for the secret again. An address left out of the form counts as
    // empty and differs from a stored one.
    if (sentValue != wasValue)
      return "Enter the " + keptLabel + " again: the saved one is only sent to the " + f.label + " it was saved with";
  }
  return std::nullopt;
}

// Empty secrets are left out, so a cleared field and a missing one compare as equal and neither is
// sealed.
std::map<std::string, std::string> secretsOf(const TrackerKind& kind, const std::map<std::string, std::string>& all) {
  std::map<std::string, std::string> out;
  for (const auto& f : kind.settingsFields)
    if (isSecret(f))
      if (auto it = all.find(f.key); it != all.end() && !it->second.empty()) out.emplace(f.key, it->second);
  return out;
}

// Unlike secretsOf this keeps empty values. Together the two split the settings into what is
// stored readable and what is sealed.
std::map<std::string, std::string> plainOf(const TrackerKind& kind, const std::map<std::string, std::string>& all) {
  std::map<std::string, std::string> out;
  for (const auto& f : kind.settingsFields)
    if (!isSecret(f))
      if (auto it = all.find(f.key); it != all.end()) out.emplace(f.key, it->second);
  return out;
}

// Turns a tracker's refusal into an outcome with its message for the form. Only TrackerError is
// caught; other exceptions go on to the caller.
ConnectionOutcome tested(IssueTracker& tracker, const TrackerConnection& connection) {
  try {
    tracker.testConnection(connection);
    return {true, {}, {}};
  } catch (const TrackerError& e) {
    return {false, e.what(), {}};
  }
}

}  // namespace

ConnectionOutcome IntegrationService::test(const std::string& userId, const std::string& id,
                                           const std::map<std::string, std::string>& settings) {
  auto sent = settings;
  // The id may name a tracker kind, for a connection not saved yet, or an instance of the user's.
  // Kinds are tried first; there are no stored secrets to fill in then, and the settings are
  // tested as sent.
  if (auto* tracker = trackerFor(id)) {
    checkSettings(tracker->kind(), sent);
    auto slot = calls_.enter(userId);
    return tested(*tracker, TrackerConnection{.settings = sent});
  }
  auto o = opened(owned(userId, id));
  checkSettings(o.tracker->kind(), sent);
  // Runs before the tracker is called: a refusal here means a stored secret would go to a changed
  // address, so nothing is sent.
  if (auto refusal = resolveSettings(o.tracker->kind(), sent, o.instance.settings,
                                     secretsOf(o.tracker->kind(), o.connection.settings)))
    return {false, *refusal, {}};
  auto slot = calls_.enter(userId);
  return tested(*o.tracker, TrackerConnection{.settings = sent});
}

ConnectionOutcome IntegrationService::create(const std::string& userId, const std::string& integrationId,
                                             const InstanceInput& input) {
  auto* tracker = trackerFor(integrationId);
  if (!tracker) throw invalid("Unknown integration: " + integrationId.substr(0, 64));
  const auto& kind = tracker->kind();
  IntegrationInstance i;
  // The id is needed before the secrets are sealed, because it is part of their context.
  i.id = crypto::newId();
  i.userId = userId;
  i.integrationId = kind.id;
  i.name = checkedName(input.name, limits_.textLength);
  i.enabled = input.enabled.value_or(true);
  auto settings = input.settings.value_or(std::map<std::string, std::string>{});
  checkSettings(kind, settings);
  auto tooMany = [&] {
    return conflict("You can connect at most " + std::to_string(limits_.instancesPerUser) + " integrations");
  };
  // Refuses a full account before the tracker is bothered. This count alone does not hold the
  // limit; the one inside the write below does.
  auto count = db_.read([&](store::Connection& c) { return store::integrations::countForUser(c, userId); });
  if (static_cast<std::size_t>(count) >= limits_.instancesPerUser) throw tooMany();

  // A connection the tracker refuses is not kept: the user sees why and fixes the form.
  auto outcome = [&] {
    // The slot belongs to this lambda, so it is released when the test ends and is not held during
    // the database write.
    auto slot = calls_.enter(userId);
    return tested(*tracker, TrackerConnection{.settings = settings});
  }();
  if (!outcome.ok) return outcome;

  i.settings = plainOf(kind, settings);
  for (const auto& [key, plain] : secretsOf(kind, settings))
    i.sealedSecrets[key] = secrets_.seal(plain, secretContext(i.id, key));
  i.createdAtMs = i.updatedAtMs = nowMs();
  db_.write([&](store::Connection& c) {
    // Two creates at once can both pass the first count while their connections are tested. So the
    // count is repeated after taking the owner's lock, in the transaction that inserts: with a
    // limit of 10 and 9 stored, the second one finds 10 and is refused.
    store::integrations::lockOwner(c, userId);
    if (static_cast<std::size_t>(store::integrations::countForUser(c, userId)) >= limits_.instancesPerUser)
      throw tooMany();
    store::integrations::insert(c, i);
  });
  return {true, {}, i.id};
}

ConnectionOutcome IntegrationService::save(const std::string& userId, const std::string& instanceId,
                                           const InstanceInput& input) {
  // Fields absent from the input keep the values read here. The opened form is needed because
  // unchanged secrets are compared and tested as plain text.
  auto o = opened(owned(userId, instanceId));
  const auto& kind = o.tracker->kind();
  auto& i = o.instance;
  if (input.name) i.name = checkedName(input.name, limits_.textLength);
  if (input.enabled) i.enabled = *input.enabled;
  if (input.settings) {
    auto settings = *input.settings;
    checkSettings(kind, settings);
    auto storedSecrets = secretsOf(kind, o.connection.settings);
    // Fills in the stored secrets before the settings are split and compared, so that a form sent
    // back with its masks untouched counts as unchanged.
    if (auto refusal = resolveSettings(kind, settings, i.settings, storedSecrets)) return {false, *refusal, {}};
    auto plain = plainOf(kind, settings);
    auto secrets = secretsOf(kind, settings);
    // Only a changed connection is tested: renaming or switching off must work while the tracker is down.
    if (plain != i.settings || secrets != storedSecrets) {
      // Ends with this block, before the write. A refused connection returns from here with
      // nothing stored.
      auto slot = calls_.enter(userId);
      auto outcome = tested(*o.tracker, TrackerConnection{.settings = settings});
      if (!outcome.ok) return outcome;
    }
    i.settings = std::move(plain);
    // Cleared first so that a secret emptied in the form does not survive. The remaining ones are
    // sealed again, even when their values did not change.
    i.sealedSecrets.clear();
    for (const auto& [key, value] : secrets) i.sealedSecrets[key] = secrets_.seal(value, secretContext(i.id, key));
  }
  i.updatedAtMs = nowMs();
  db_.write([&](store::Connection& c) {
    // Written as a whole over what was read: the mappings must be the stored ones of this moment.
    auto current = store::integrations::find(c, i.id);
    // The instance may have been removed while the tracker was being tested; the update must not
    // go ahead then.
    if (!current || current->userId != userId) throw notFound(kNotFound);
    if (!input.settings) i.sealedSecrets = current->sealedSecrets;
    // Compared with the row as stored now, so it has to come before the update overwrites the old
    // address. Being in the same transaction, the new address and the forgotten entries take
    // effect together.
    if (addressChanged(kind, current->settings, i.settings)) store::links::forgetExternalEntriesOf(c, i.id);
    i.tagMappings = current->tagMappings;
    i.projectMappings = current->projectMappings;
    i.activityMappings = current->activityMappings;
    i.customFieldMappings = current->customFieldMappings;
    store::integrations::update(c, i);
  });
  return {true, {}, {}};
}

void IntegrationService::remove(const std::string& userId, const std::string& instanceId) {
  // The store is given the user as well, so another user's instance gives the same not-found error
  // as a missing one.
  bool removed = db_.write([&](store::Connection& c) { return store::integrations::remove(c, userId, instanceId); });
  if (!removed) throw notFound(kNotFound);
}

// The two searches refuse a disabled instance. Projects, activities and custom fields can still be
// read from one.
OpenInstance IntegrationService::forData(const std::string& userId, const std::string& instanceId,
                                         bool refuseDisabled) {
  auto o = opened(owned(userId, instanceId));
  if (refuseDisabled && !o.instance.enabled)
    throw conflict("This integration is disabled: enable it in its settings to search it");
  return o;
}

std::vector<TrackerIssue> IntegrationService::searchIssues(const std::string& userId, const std::string& instanceId,
                                                           const std::string& query,
                                                           const std::optional<std::string>& projectId) {
  // The texts are checked before the instance is loaded, and the slot is taken last, so a refused
  // request does not use up a call.
  auto q = checkedQuery(query, limits_.textLength, "The search");
  if (projectId) checkText(*projectId, limits_.textLength, "projectId");
  auto o = forData(userId, instanceId, true);
  auto slot = calls_.enter(userId);
  return o.tracker->searchIssues(o.connection, q, projectId);
}

TargetSearch IntegrationService::searchTargets(const std::string& userId, const std::string& instanceId,
                                               const std::string& query) {
  auto q = checkedQuery(query, limits_.textLength, "The search");
  auto o = forData(userId, instanceId, true);
  // One call of the user's, though it asks the tracker twice.
  auto slot = calls_.enter(userId);
  // Both halves at once: the answer waits for the slower, not for their sum.
  auto projects = std::async(std::launch::async,
                             [&] { return o.tracker->listProjects(o.connection, q, 0, kProjectTargets); });
  // The project search runs on another thread and refers to the locals above. If anything other
  // than a TrackerError leaves this method early, the future's destructor waits for that thread
  // first, and it is destroyed before those locals because it was declared after them.
  TargetSearch out;
  std::optional<TrackerError> issueError;
  try {
    for (auto& issue : o.tracker->searchIssues(o.connection, q, std::nullopt))
      out.targets.push_back({"issue", std::move(issue)});
  } catch (const TrackerError& e) {
    // Kept rather than thrown, since the projects alone are still a useful answer.
    issueError = e;
    out.issuesFailed = true;
  }
  try {
    // get() waits for the other thread and rethrows what it threw, so a failed project search ends
    // up in the catch below.
    for (auto& p : projects.get().projects) {
      // A project is offered in the shape of an issue: a project "Web" under "Ops" is shown as
      // "Ops » Web", one without a parent as "Web". Its id and name are given a second time as the
      // project the item belongs to.
      TrackerIssue item{p.id, p.name, p.parentName.empty() ? p.name : p.parentName + " \u00bb " + p.name, p.url,
                        p.id, p.name};
      out.targets.push_back({"project", std::move(item)});
    }
  } catch (const TrackerError&) {
    out.projectsFailed = true;
  }
  // One failed half gives a partial answer with its flag set. Only when both fail does the call
  // fail, with the error of the issue search.
  if (issueError && out.projectsFailed) throw *issueError;
  return out;
}

TrackerProjectPage IntegrationService::projects(const std::string& userId, const std::string& instanceId,
                                                const std::string& search, std::int64_t offset,
                                                std::optional<std::int64_t> limit) {
  auto text = checkedQuery(search, limits_.textLength, "The search");
  if (offset < 0) throw invalid("offset must be 0 or more");
  if (limit && *limit < 1) throw invalid("limit must be 1 or more");
  // A limit that is too large is cut, not refused: with a page limit of 100, a request for 500
  // gets 100. The default of 50 is cut in the same way.
  auto pageSize = std::min(limit.value_or(kDefaultProjectPage), limits_.projectPageLimit);
  auto o = forData(userId, instanceId, false);
  auto slot = calls_.enter(userId);
  return o.tracker->listProjects(o.connection, text, offset, pageSize);
}

std::vector<TrackerActivity> IntegrationService::activities(const std::string& userId,
                                                            const std::string& instanceId) {
  auto o = forData(userId, instanceId, false);
  auto slot = calls_.enter(userId);
  return o.tracker->activities(o.connection, std::nullopt);
}

TrackerCustomFields IntegrationService::customFields(const std::string& userId, const std::string& instanceId) {
  auto o = forData(userId, instanceId, false);
  auto slot = calls_.enter(userId);
  return o.tracker->customFields(o.connection);
}

// Reads, changes and writes the instance in one transaction, so that setting one kind of mapping
// writes the others back as they are stored at that moment. It needs neither the tracker nor a
// quota slot; the secrets are opened only to mask the returned copy.
template <class F>
IntegrationInstance IntegrationService::changeMappings(const std::string& userId, const std::string& instanceId,
                                                       F&& change) {
  auto saved = db_.write([&](store::Connection& c) {
    auto i = store::integrations::find(c, instanceId);
    if (!i || i->userId != userId || !trackerFor(i->integrationId)) throw notFound(kNotFound);
    change(*i);
    i->updatedAtMs = nowMs();
    store::integrations::update(c, *i);
    return *i;
  });
  return masked(std::move(saved));
}

IntegrationInstance IntegrationService::setTagMappings(const std::string& userId, const std::string& instanceId,
                                                       const std::map<std::string, std::string>& mappings) {
  checkMap(mappings, limits_, "tagMappings");
  // The new map replaces the stored one as a whole: entries not sent are gone, and an empty map
  // clears them all.
  return changeMappings(userId, instanceId, [&](IntegrationInstance& i) { i.tagMappings = mappings; });
}

IntegrationInstance IntegrationService::setProjectMappings(const std::string& userId, const std::string& instanceId,
                                                           const std::map<std::string, std::string>& mappings) {
  checkMap(mappings, limits_, "projectMappings");
  return changeMappings(userId, instanceId, [&](IntegrationInstance& i) { i.projectMappings = mappings; });
}

IntegrationInstance IntegrationService::setActivityMappings(const std::string& userId, const std::string& instanceId,
                                                            const ActivityMappings& mappings) {
  // The fallback is called "default" in the messages. All three parts are checked before anything
  // is written, so a bad entry leaves the stored mappings as they were.
  if (mappings.fallback) checkText(*mappings.fallback, limits_.textLength, "activityMappings.default");
  checkMap(mappings.workspaces, limits_, "activityMappings.workspaces");
  checkMap(mappings.projects, limits_, "activityMappings.projects");
  return changeMappings(userId, instanceId, [&](IntegrationInstance& i) { i.activityMappings = mappings; });
}

IntegrationInstance IntegrationService::setCustomFieldMappings(const std::string& userId,
                                                               const std::string& instanceId,
                                                               const CustomFieldMappings& mappings) {
  // The size is checked first, so an overlong list is refused without going through its entries.
  if (mappings.tags.size() > limits_.entriesPerMapping)
    throw invalid("customFieldMappings.tags may hold at most " + std::to_string(limits_.entriesPerMapping) +
                  " entries");
  for (const auto& t : mappings.tags) {
    if (t.tagId.empty()) throw invalid("customFieldMappings.tags: tagId is required");
    checkText(t.tagId, limits_.textLength, "customFieldMappings.tags: tagId");
    // Zero and negative ids are refused; whether the tracker has such a field is not asked here.
    if (t.fieldId < 1) throw invalid("customFieldMappings.tags: fieldId must be a positive number");
    checkText(t.value, limits_.textLength, "customFieldMappings.tags: value");
    checkFormat(t.format, "customFieldMappings.tags:");
  }
  // The billable part may be missing altogether, as may each of its two values; only what is
  // present is checked.
  if (const auto& b = mappings.billable) {
    if (b->fieldId < 1) throw invalid("customFieldMappings.billable: fieldId must be a positive number");
    if (b->trueValue) checkText(*b->trueValue, limits_.textLength, "customFieldMappings.billable: trueValue");
    if (b->falseValue) checkText(*b->falseValue, limits_.textLength, "customFieldMappings.billable: falseValue");
    checkFormat(b->format, "customFieldMappings.billable:");
  }
  return changeMappings(userId, instanceId, [&](IntegrationInstance& i) { i.customFieldMappings = mappings; });
}

}  // namespace orvella::domain
