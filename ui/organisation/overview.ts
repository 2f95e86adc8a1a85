// The figures of a project, client or tag overview: the signed-in member's own recent entries, all-time
// and this-month totals, each with its billable part.
import { listEntries } from '../core/api/timeEntries'
import { startOfLocalMonth } from '../core/format'
import type { TimeEntry } from '../core/records'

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

// The service hands out at most this many entries a request; a larger history is read page after page.
const PAGE_SIZE = 10000

function page(scope: Scope, memberId: string | undefined, limit: number, from?: string, offset?: number) {
  return listEntries({ ...scope, limit, offset, memberId, from })
}

async function allEntries(scope: Scope, memberId: string | undefined, from?: string): Promise<{ entries: TimeEntry[] }> {
  const entries: TimeEntry[] = []
  for (;;) {
    const p = await page(scope, memberId, PAGE_SIZE, from, entries.length || undefined)
    const got = p.entries ?? []
    entries.push(...got)
    if (got.length < PAGE_SIZE || entries.length >= (p.total ?? 0)) return { entries }
  }
}

/** Figures for one or more scopes (a client sums its projects). Throws when a request fails. */
export async function loadFigures(scopes: Scope[], memberId: string | undefined): Promise<EntryFigures> {
  const monthStart = startOfLocalMonth().toISOString()
  const [recentPages, allPages, monthPages] = await Promise.all([
    Promise.all(scopes.map((s) => page(s, memberId, 10))),
    Promise.all(scopes.map((s) => allEntries(s, memberId))),
    Promise.all(scopes.map((s) => allEntries(s, memberId, monthStart))),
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
