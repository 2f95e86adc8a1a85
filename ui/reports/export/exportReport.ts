// The entries of the report period for the export view. Only the newest request's answer is shown: an
// older one arriving late belongs to a period (or workspace) no longer chosen.
import { ref, shallowRef } from 'vue'
import { detailedReport } from '../../core/api/reports'
import type { TimeEntry } from '../../core/records'
import { periodInstants, type Period } from '../filters/period'

export function useExportReport(period: () => Period) {
  const entries = shallowRef<TimeEntry[]>([])
  /** Some report has loaded since the view opened (or the workspace changed). */
  const loaded = ref(false)
  const loading = ref(true)
  /** The newest request failed; `entries` are still the last ones that loaded, if any. */
  const failed = ref(false)
  let newest = 0

  async function load(): Promise<void> {
    const ticket = ++newest
    loading.value = true
    try {
      const report = await detailedReport(periodInstants(period()))
      if (ticket !== newest) return
      entries.value = report.entries ?? []
      loaded.value = true
      failed.value = false
    } catch {
      if (ticket === newest) failed.value = true
    } finally {
      if (ticket === newest) loading.value = false
    }
  }

  /** Forgets what was shown (another workspace's entries) and loads afresh. */
  function reload(): Promise<void> {
    entries.value = []
    loaded.value = false
    failed.value = false
    return load()
  }

  return { entries, loaded, loading, failed, load, reload }
}
