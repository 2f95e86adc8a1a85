// The figures of a project, client or tag overview: the signed-in member's own recent entries, all-time
// and this-month totals, each with its billable part.
import { apiFetch } from '../core/api'
import { startOfLocalMonth } from '../core/format'
import type { EntryPage, TimeEntry } from '../core/records'

export interface EntryFigures {
  recent: TimeEntry[]
  count: number
  total: number
  billable: number
  month: number
  monthBillable: number
}

export const emptyFigures = (): EntryFigures => ({ recent: [], count: 0, total: 0, billable: 0, month: 0, monthBillable: 0 })

function sums(entries: TimeEntry[]) {
  let total = 0
  let billable = 0
  for (const e of entries) {
    const d = e.duration ?? 0
    total += d
    if (e.billable ?? true) billable += d
  }
  return { total, billable }
}

export type Scope = { projectId: string } | { tagId: string }

async function page(scope: Scope, memberId: string | undefined, limit: number, from?: string) {
  return apiFetch<EntryPage>('/api/time-entries', { query: { ...scope, limit, memberId, from } })
}

/** Figures for one or more scopes (a client sums its projects). Throws when a request fails. */
export async function loadFigures(scopes: Scope[], memberId: string | undefined): Promise<EntryFigures> {
  const monthStart = startOfLocalMonth().toISOString()
  const [recentPages, allPages, monthPages] = await Promise.all([
    Promise.all(scopes.map((s) => page(s, memberId, 10))),
    Promise.all(scopes.map((s) => page(s, memberId, 10000))),
    Promise.all(scopes.map((s) => page(s, memberId, 10000, monthStart))),
  ])
  const recent = recentPages
    .flatMap((p) => p.entries ?? [])
    .sort((a, b) => new Date(b.startTime).getTime() - new Date(a.startTime).getTime())
    .slice(0, 10)
  const all = sums(allPages.flatMap((p) => p.entries ?? []))
  const month = sums(monthPages.flatMap((p) => p.entries ?? []))
  return {
    recent,
    count: recentPages.reduce((n, p) => n + (p.total ?? 0), 0),
    total: all.total,
    billable: all.billable,
    month: month.total,
    monthBillable: month.billable,
  }
}
