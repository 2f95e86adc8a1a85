// The entry list of one view: a page of the user's entries plus the daily totals of whole days.
import { ref } from 'vue'
import { apiFetch } from '../core/api'
import type { EntryPage, TimeEntry, TimeEntryWrite } from '../core/records'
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
  let params: EntryFetchParams = {}

  const memberId = () => session.user?.id

  async function fetchTotals() {
    try {
      const res = await apiFetch<{ dailyTotals: { date: string; totalDuration: number }[] }>('/api/time-entries/daily-totals', {
        query: { from: params.from, to: params.to, memberId: memberId() },
      })
      dailyTotals.value = Object.fromEntries((res?.dailyTotals ?? []).map((d) => [d.date, Number(d.totalDuration)]))
    } catch {
      dailyTotals.value = {}
    }
  }

  async function fetchPage() {
    const query: Record<string, string | number | undefined> = {}
    for (const [k, v] of Object.entries(params)) if (v) query[k] = v
    query.memberId = memberId()
    try {
      const page = await apiFetch<EntryPage>('/api/time-entries', { query })
      entries.value = page?.entries ?? []
      total.value = page?.total ?? 0
    } catch {
      entries.value = []
      total.value = 0
    }
  }

  async function fetch(next: EntryFetchParams = params) {
    params = { ...next }
    if (!entries.value.length) loading.value = true
    try {
      await Promise.all([fetchPage(), fetchTotals()])
    } finally {
      loading.value = false
    }
  }

  async function create(body: TimeEntryWrite): Promise<TimeEntry> {
    const entry = await apiFetch<TimeEntry>('/api/time-entries', { method: 'POST', body })
    await fetch()
    return entry
  }

  async function update(id: string, body: TimeEntryWrite): Promise<TimeEntry> {
    const entry = await apiFetch<TimeEntry>(`/api/time-entries/${encodeURIComponent(id)}`, { method: 'PUT', body })
    await fetch()
    return entry
  }

  async function remove(id: string): Promise<void> {
    await apiFetch(`/api/time-entries/${encodeURIComponent(id)}`, { method: 'DELETE' })
    entries.value = entries.value.filter((e) => e.id !== id)
    total.value = Math.max(0, total.value - 1)
    await fetchTotals()
  }

  return { entries, total, dailyTotals, loading, fetch, create, update, remove }
}
