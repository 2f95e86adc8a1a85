// The entry list of one view: a page of the user's entries plus the daily totals of whole days.
import { ref } from 'vue'
import { createEntry, dailyTotals as fetchDailyTotals, deleteEntry, listEntries, updateEntry } from '../core/api/timeEntries'
import type { TimeEntry, TimeEntryWrite } from '../core/records'
import { useSessionStore } from '../core/stores/session'

export interface EntryFetchParams {
  from?: string
  to?: string
  limit?: number
  offset?: number
  projectId?: string
}

export function useEntryList() {
  const session = useSessionStore()
  const entries = ref<TimeEntry[]>([])
  const total = ref(0)
  const dailyTotals = ref<Record<string, number>>({})
  const loading = ref(false)
  /** The last load failed: what is shown is the last list that loaded, or nothing. */
  const failed = ref(false)
  let params: EntryFetchParams = {}

  const memberId = () => session.user?.id

  async function fetchTotals() {
    const list = await fetchDailyTotals({ from: params.from, to: params.to, memberId: memberId() })
    dailyTotals.value = Object.fromEntries(list.map((d) => [d.date, Number(d.totalDuration)]))
  }

  async function fetchPage() {
    const page = await listEntries({ ...params, memberId: memberId() })
    entries.value = page.entries
    total.value = page.total
  }

  async function fetch(next: EntryFetchParams = params) {
    params = { ...next }
    if (!entries.value.length) loading.value = true
    try {
      await Promise.all([fetchPage(), fetchTotals()])
      failed.value = false
    } catch {
      failed.value = true
    } finally {
      loading.value = false
    }
  }

  /** Forgets the shown list, e.g. when it no longer belongs to the active workspace. */
  function clear() {
    entries.value = []
    total.value = 0
    dailyTotals.value = {}
  }

  async function create(body: TimeEntryWrite): Promise<TimeEntry> {
    const entry = await createEntry(body)
    await fetch()
    return entry
  }

  async function update(id: string, body: TimeEntryWrite): Promise<TimeEntry> {
    const entry = await updateEntry(id, body)
    await fetch()
    return entry
  }

  async function remove(id: string): Promise<void> {
    await deleteEntry(id)
    entries.value = entries.value.filter((e) => e.id !== id)
    total.value = Math.max(0, total.value - 1)
    try {
      await fetchTotals()
    } catch {
      // the entry is gone; only the day totals are out of date
      failed.value = true
    }
  }

  return { entries, total, dailyTotals, loading, failed, fetch, clear, create, update, remove }
}
