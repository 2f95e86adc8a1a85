// The Earnings card while filters are active: only the service knows the rates, so it works out the
// earnings of what the filters keep, for the same period and member as the report on screen. Only the
// answer to the latest filter is shown; until it arrives the card says so rather than show a stale figure.
import { shallowRef, watch, type Ref } from 'vue'
import { filteredEarnings } from '../core/api/reports'
import type { CurrencyTotal } from '../core/records'
import { filtersActive, type ReportFilterSelection } from './filters/entryFilter'
import { periodInstants } from './filters/period'
import type { LoadedReport } from './reportLoader'

export type EarningsState = { state: 'report' } | { state: 'pending' } | { state: 'failed' } | { state: 'done'; earnings: CurrencyTotal[] }

export function useFilteredEarnings(loaded: Ref<LoadedReport | null>, selection: () => ReportFilterSelection) {
  const earnings = shallowRef<EarningsState>({ state: 'report' })
  let latest = 0

  async function load(): Promise<void> {
    const mine = ++latest
    const report = loaded.value
    const s = selection()
    if (!report || !filtersActive(s)) {
      earnings.value = { state: 'report' }
      return
    }
    earnings.value = { state: 'pending' }
    try {
      const answer = await filteredEarnings({ ...periodInstants(report.period), memberId: report.memberId }, s)
      if (mine === latest) earnings.value = { state: 'done', earnings: answer.earnings ?? [] }
    } catch {
      if (mine === latest) earnings.value = { state: 'failed' }
    }
  }

  watch([loaded, selection], () => void load(), { immediate: true })
  return { earnings, retry: load }
}
