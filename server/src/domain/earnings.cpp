#include "domain/earnings.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

namespace orvella::domain {

namespace {

// The histories of a book by level, each in date order, so that a report over many entries looks a rate up
// by binary search instead of scanning every rate of the workspace.
class RateLookup {
 public:
  explicit RateLookup(const RateBook& book) {
    for (const auto& r : book.rates) {
      const std::string& owner = r.scope == RateScope::project  ? r.projectId.value_or("")
                                 : r.scope == RateScope::client ? r.clientId.value_or("")
                                                                : std::string();
      histories_[Key{r.scope, owner, r.tagId.value_or("")}].push_back(&r);
    }
    // Stable: of two entries with one date, the one added later stays later and so wins.
    for (auto& [key, list] : histories_)
      std::stable_sort(list.begin(), list.end(),
                       [](const RateEntry* a, const RateEntry* b) { return a->effectiveFrom < b->effectiveFrom; });
  }

  // The entry in force on the date: the latest effectiveFrom not after it (YYYY-MM-DD sorts as dates).
  // An empty tag means the owner's own rate.
  const RateEntry* inForce(RateScope scope, const std::string& owner, const std::string& tag,
                           const std::string& date) const {
    auto it = histories_.find(Key{scope, owner, tag});
    if (it == histories_.end()) return nullptr;
    const auto& list = it->second;
    auto after = std::upper_bound(list.begin(), list.end(), date,
                                  [](const std::string& d, const RateEntry* r) { return d < r->effectiveFrom; });
    return after == list.begin() ? nullptr : *(after - 1);
  }

  // The highest rate in force among the work's tags at one owner.
  const RateEntry* highestTagRate(RateScope scope, const std::string& owner, const std::vector<std::string>& tagIds,
                                  const std::string& date) const {
    const RateEntry* best = nullptr;
    for (const auto& tag : tagIds) {
      if (tag.empty()) continue;
      const RateEntry* r = inForce(scope, owner, tag, date);
      if (r != nullptr && (best == nullptr || r->rate > best->rate)) best = r;
    }
    return best;
  }

 private:
  struct Key {
    RateScope scope;
    std::string owner;
    std::string tag;
    bool operator<(const Key& o) const { return std::tie(scope, owner, tag) < std::tie(o.scope, o.owner, o.tag); }
  };
  std::map<Key, std::vector<const RateEntry*>> histories_;
};

std::optional<AppliedRate> lookUp(const RateBook& book, const RateLookup& rates, const BillableWork& work) {
  if (!work.billable) return std::nullopt;
  const std::string& date = work.startDate;

  const ProjectInfo* project = nullptr;
  if (work.projectId) {
    auto it = book.projects.find(*work.projectId);
    if (it != book.projects.end()) project = &it->second;
  }

  if (project != nullptr) {
    const std::string& projectId = *work.projectId;
    if (auto* r = rates.highestTagRate(RateScope::project, projectId, work.tagIds, date))
      return AppliedRate{r->rate, project->currency};
    if (auto* r = rates.inForce(RateScope::project, projectId, {}, date)) return AppliedRate{r->rate, project->currency};

    if (project->clientId) {
      const std::string& clientId = *project->clientId;
      auto cur = book.clientCurrency.find(clientId);
      const std::string& currency = cur != book.clientCurrency.end() ? cur->second : book.workspaceCurrency;
      if (auto* r = rates.highestTagRate(RateScope::client, clientId, work.tagIds, date))
        return AppliedRate{r->rate, currency};
      if (auto* r = rates.inForce(RateScope::client, clientId, {}, date)) return AppliedRate{r->rate, currency};
    }
  }

  if (auto* r = rates.inForce(RateScope::workspace, {}, {}, date)) return AppliedRate{r->rate, book.workspaceCurrency};
  return std::nullopt;
}

constexpr std::int64_t kMaxAmount = std::numeric_limits<std::int64_t>::max();

std::int64_t amountOf(std::int64_t seconds, std::int64_t rate) {
  if (seconds <= 0 || rate <= 0) return 0;
  // Half up to the nearest minor unit; 128 bits so that long spans at high rates cannot overflow. An
  // amount past 64 bits is shown as the largest one rather than wrapped into a small or negative figure.
  __int128 amount = (static_cast<__int128>(seconds) * rate + 1800) / 3600;
  return amount > kMaxAmount ? kMaxAmount : static_cast<std::int64_t>(amount);
}

std::int64_t saturatingAdd(std::int64_t total, std::int64_t amount) {
  return amount > kMaxAmount - total ? kMaxAmount : total + amount;
}

}  // namespace

std::optional<AppliedRate> applicableRate(const RateBook& book, const BillableWork& work) {
  return lookUp(book, RateLookup(book), work);
}

std::vector<CurrencyTotal> earnings(const RateBook& book, const std::vector<BillableWork>& work) {
  RateLookup rates(book);
  std::vector<CurrencyTotal> totals;
  for (const auto& w : work) {
    auto applied = lookUp(book, rates, w);
    if (!applied) continue;
    auto it = std::find_if(totals.begin(), totals.end(),
                           [&](const CurrencyTotal& t) { return t.currency == applied->currency; });
    if (it == totals.end()) it = totals.insert(totals.end(), CurrencyTotal{applied->currency, 0});
    it->total = saturatingAdd(it->total, amountOf(w.seconds, applied->rate));
  }
  return totals;
}

}  // namespace orvella::domain
