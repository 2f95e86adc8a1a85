#include "domain/earnings.hpp"

#include <algorithm>

namespace orvella::domain {

namespace {

// One level of the rate ladder: the entries of one owner, with or without a tag.
struct Level {
  RateScope scope;
  const std::string* ownerId;  // client or project id; null for the workspace
  const std::string* tagId;    // null for the owner's own rate
};

bool belongs(const RateEntry& r, const Level& l) {
  if (r.scope != l.scope) return false;
  if (l.scope == RateScope::project && r.projectId != *l.ownerId) return false;
  if (l.scope == RateScope::client && r.clientId != *l.ownerId) return false;
  if (l.tagId == nullptr) return !r.tagId.has_value();
  return r.tagId == *l.tagId;
}

// The entry in force on the date: the latest effectiveFrom not after it. Dates are YYYY-MM-DD, so text
// order is date order. On the same date the entry listed later (added later) wins.
const RateEntry* inForce(const RateBook& book, const Level& level, const std::string& date) {
  const RateEntry* best = nullptr;
  for (const auto& r : book.rates) {
    if (!belongs(r, level) || r.effectiveFrom > date) continue;
    if (best == nullptr || r.effectiveFrom >= best->effectiveFrom) best = &r;
  }
  return best;
}

// The highest rate in force among the work's tags at one owner.
const RateEntry* highestTagRate(const RateBook& book, RateScope scope, const std::string& ownerId,
                                const std::vector<std::string>& tagIds, const std::string& date) {
  const RateEntry* best = nullptr;
  for (const auto& tag : tagIds) {
    const RateEntry* r = inForce(book, Level{scope, &ownerId, &tag}, date);
    if (r != nullptr && (best == nullptr || r->rate > best->rate)) best = r;
  }
  return best;
}

std::int64_t amountOf(std::int64_t seconds, std::int64_t rate) {
  if (seconds <= 0 || rate <= 0) return 0;
  // Half up to the nearest minor unit; 128 bits so that long spans at high rates cannot overflow.
  __int128 scaled = static_cast<__int128>(seconds) * rate;
  return static_cast<std::int64_t>((scaled * 2 + 3600) / 7200);
}

}  // namespace

std::optional<AppliedRate> applicableRate(const RateBook& book, const BillableWork& work) {
  if (!work.billable) return std::nullopt;
  const std::string& date = work.startDate;

  const ProjectInfo* project = nullptr;
  if (work.projectId) {
    auto it = book.projects.find(*work.projectId);
    if (it != book.projects.end()) project = &it->second;
  }

  if (project != nullptr) {
    const std::string& projectId = *work.projectId;
    if (auto* r = highestTagRate(book, RateScope::project, projectId, work.tagIds, date))
      return AppliedRate{r->rate, project->currency};
    if (auto* r = inForce(book, Level{RateScope::project, &projectId, nullptr}, date))
      return AppliedRate{r->rate, project->currency};

    if (project->clientId) {
      const std::string& clientId = *project->clientId;
      auto cur = book.clientCurrency.find(clientId);
      const std::string& currency = cur != book.clientCurrency.end() ? cur->second : book.workspaceCurrency;
      if (auto* r = highestTagRate(book, RateScope::client, clientId, work.tagIds, date))
        return AppliedRate{r->rate, currency};
      if (auto* r = inForce(book, Level{RateScope::client, &clientId, nullptr}, date))
        return AppliedRate{r->rate, currency};
    }
  }

  if (auto* r = inForce(book, Level{RateScope::workspace, nullptr, nullptr}, date))
    return AppliedRate{r->rate, book.workspaceCurrency};
  return std::nullopt;
}

std::vector<CurrencyTotal> earnings(const RateBook& book, const std::vector<BillableWork>& work) {
  std::vector<CurrencyTotal> totals;
  for (const auto& w : work) {
    auto applied = applicableRate(book, w);
    if (!applied) continue;
    auto it = std::find_if(totals.begin(), totals.end(),
                           [&](const CurrencyTotal& t) { return t.currency == applied->currency; });
    if (it == totals.end()) it = totals.insert(totals.end(), CurrencyTotal{applied->currency, 0});
    it->total += amountOf(w.seconds, applied->rate);
  }
  return totals;
}

}  // namespace orvella::domain
