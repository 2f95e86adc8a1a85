// The figures of a project, client or tag overview: the signed-in member's own recent entries, all-time
// and this-month totals, each with its billable part, and (for projects) the earnings. The sums come from
// the service's statistics in one request, whatever the size of the history; only the recent entries are
// a small page of the entry list.
import { projectStats } from '../core/api/projects'
import { tagStats } from '../core/api/tags'
import { listEntries } from '../core/api/timeEntries'
import type { CurrencyTotal, ProjectStats, TagStats, TimeEntry } from '../core/records'

export interface StatSums {
  total: number
  billable: number
  month: number
  monthBillable: number
  /** per currency, in the order first met */
  earnings: CurrencyTotal[]
}

export interface EntryFigures extends StatSums {
  recent: TimeEntry[]
  count: number
}

export const emptyFigures = (): EntryFigures => ({ recent: [], count: 0, total: 0, billable: 0, month: 0, monthBillable: 0, earnings: [] })

/** The statistics of several projects or tags added up; a missing one has no time. */
export function sumStats(list: readonly (ProjectStats | TagStats | undefined)[]): StatSums {
  const out: StatSums = { total: 0, billable: 0, month: 0, monthBillable: 0, earnings: [] }
  for (const s of list) {
    if (!s) continue
    out.total += s.totalDuration ?? 0
    out.billable += s.billableDuration ?? 0
    out.month += s.monthDuration ?? 0
    out.monthBillable += s.monthBillableDuration ?? 0
    for (const e of 'earnings' in s ? (s.earnings ?? []) : []) {
      const into = out.earnings.find((x) => x.currency === e.currency)
      if (into) into.total += e.total
      else out.earnings.push({ currency: e.currency, total: e.total })
    }
  }
  return out
}

export type Scope = { projectId: string } | { tagId: string }

const RECENT = 10

/** Figures for one or more scopes (a client sums its projects). Throws when a request fails. */
export async function loadFigures(scopes: Scope[], memberId: string | undefined): Promise<EntryFigures> {
  const projectIds = scopes.flatMap((s) => ('projectId' in s ? [s.projectId] : []))
  const tagIds = scopes.flatMap((s) => ('tagId' in s ? [s.tagId] : []))
  const [pages, projects, tags] = await Promise.all([
    Promise.all(scopes.map((s) => listEntries({ ...s, limit: RECENT, memberId }))),
    projectIds.length ? projectStats(memberId) : Promise.resolve({} as Record<string, ProjectStats>),
    tagIds.length ? tagStats(memberId) : Promise.resolve({} as Record<string, TagStats>),
  ])
  const recent = pages
    .flatMap((p) => p.entries ?? [])
    .sort((a, b) => new Date(b.startTime).getTime() - new Date(a.startTime).getTime())
    .slice(0, RECENT)
  return {
    recent,
    count: pages.reduce((n, p) => n + (p.total ?? 0), 0),
    ...sumStats([...projectIds.map((id) => projects[id]), ...tagIds.map((id) => tags[id])]),
  }
}
