// The detailed report of the chosen period and member. Only the answer to the latest request is shown: an
// older period's answer arriving late must not replace the one asked for.
import { markRaw, ref, shallowRef } from 'vue'
import { detailedReport } from '../core/api/reports'
import { periodInstants, type Period } from './filters/period'
import { markStart } from './renderTiming'
import { normaliseReport, type Report } from './viewModel'

export interface LoadedReport {
  report: Report
  period: Period
  /** the member the report was asked for; null for everyone the caller may see */
  memberId: string | null
}

export function useReportLoader(params: () => { period: Period; memberId: string | null }) {
  /** null until a report of the current workspace has arrived */
  const loaded = shallowRef<LoadedReport | null>(null)
  /** placeholders are shown */
  const loading = ref(false)
  /** the latest request failed */
  const failed = ref(false)
  /** why it failed, for the error block */
  const failure = shallowRef<unknown>(null)
  let latest = 0

  async function load({ quiet = false } = {}): Promise<void> {
    const mine = ++latest
    const { period, memberId } = params()
    if (!quiet) loading.value = true
    try {
      const raw = await detailedReport({ ...periodInstants(period), memberId })
      if (mine !== latest) return
      markStart('report-arrived')
      // Tens of thousands of entries are read, never changed in place: no deep reactivity for them.
      loaded.value = { report: markRaw(normaliseReport(raw)), period, memberId }
      failed.value = false
      failure.value = null
    } catch (e) {
      if (mine === latest) {
        failed.value = true
        failure.value = e
      }
    } finally {
      if (mine === latest) loading.value = false
    }
  }

  /** Forgets the report, e.g. one of the workspace before a switch. */
  function clear() {
    loaded.value = null
  }

  return { loaded, loading, failed, failure, load, clear }
}
