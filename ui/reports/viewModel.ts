// What the reports view draws: the service's figures while no filter is active, otherwise the same parts
// recomputed from the filtered entries in one pass. The client breakdown, the billable time and the chart's
// billable days always come from the entries.
import { dateKey } from '../core/format'
import type { Client, CurrencyTotal, DetailedReport, TimeEntry } from '../core/records'
import type { DayProjectRow, DayTagRow } from './chart'
import { filterEntries, filtersActive, type ReportFilterSelection } from './filters/entryFilter'

export interface ReportSummary {
  totalDuration: number
  entryCount: number
  avgPerDay: number
  earnings: CurrencyTotal[]
  billableDuration: number
}

export interface ProjectRow {
  projectId: string | null
  projectName: string | null
  projectColor: string | null
  totalDuration: number
  entryCount: number
}

export interface TagRow {
  tagId: string
  tagName: string
  tagColor: string
  totalDuration: number
  entryCount: number
}

export interface ClientRow {
  clientId: string | null
  clientName: string | null
  clientColor: string | null
  totalDuration: number
  entryCount: number
}

export interface DayRow {
  date: string
  totalDuration: number
}

export interface MemberRow {
  userId: string
  userName: string
  totalDuration: number
  entryCount: number
}

/** The service's report with every total as a number. */
export interface Report {
  summary: Omit<ReportSummary, 'billableDuration'>
  byProject: ProjectRow[]
  byTag: TagRow[]
  byDay: DayRow[]
  byDayByProject: DayProjectRow[]
  byDayByTag: DayTagRow[]
  byMember: MemberRow[]
  entries: TimeEntry[]
}

export interface ReportViewModel {
  summary: ReportSummary
  byProject: ProjectRow[]
  byTag: TagRow[]
  byClient: ClientRow[]
  byDay: DayRow[]
  byDayByProject: DayProjectRow[]
  byDayByTag: DayTagRow[]
  billableByDay: DayRow[]
  byMember: MemberRow[]
  /** the filtered entries, in the service's order */
  entries: TimeEntry[]
}

export const emptyReport = (): Report => ({
  summary: { totalDuration: 0, entryCount: 0, avgPerDay: 0, earnings: [] },
  byProject: [], byTag: [], byDay: [], byDayByProject: [], byDayByTag: [], byMember: [], entries: [],
})

const num = (v: number | string | null | undefined) => Number(v ?? 0) || 0

/** Breakdown and day totals may arrive as numeric text. */
export function normaliseReport(r: DetailedReport): Report {
  return {
    summary: {
      totalDuration: num(r.summary?.totalDuration),
      entryCount: num(r.summary?.entryCount),
      avgPerDay: num(r.summary?.avgPerDay),
      earnings: (r.summary?.earnings ?? []).map((e) => ({ currency: e.currency, total: num(e.total) })),
    },
    byProject: (r.byProject ?? []).map((p) => ({ ...p, totalDuration: num(p.totalDuration), entryCount: num(p.entryCount) })),
    byTag: (r.byTag ?? []).map((t) => ({ ...t, totalDuration: num(t.totalDuration), entryCount: num(t.entryCount) })),
    byDay: (r.byDay ?? []).map((d) => ({ date: d.date, totalDuration: num(d.totalDuration) })),
    byDayByProject: (r.byDayByProject ?? []).map((d) => ({ ...d, totalDuration: num(d.totalDuration) })),
    byDayByTag: (r.byDayByTag ?? []).map((d) => ({ ...d, totalDuration: num(d.totalDuration) })),
    byMember: (r.byMember ?? []).map((m) => ({ ...m, totalDuration: num(m.totalDuration), entryCount: num(m.entryCount) })),
    entries: r.entries ?? [],
  }
}

// An entry's local day is asked for on every filter change; the answer never changes for the same record.
// Zone offsets are whole quarter hours and change on them, so the day of every instant in one UTC quarter
// hour is found once: a month of twenty thousand entries builds a few thousand Date objects, not one each.
const dayCache = new WeakMap<TimeEntry, string>()
const quarterDays = new Map<number, string>()
export function entryDay(e: TimeEntry): string {
  let d = dayCache.get(e)
  if (d === undefined) {
    const ms = Date.parse(e.startTime)
    const quarter = Math.floor(ms / 900_000)
    d = quarterDays.get(quarter)
    if (d === undefined) {
      d = dateKey(new Date(ms))
      if (quarterDays.size > 100_000) quarterDays.clear()
      quarterDays.set(quarter, d)
    }
    dayCache.set(e, d)
  }
  return d
}

const seconds = (e: TimeEntry) => Number(e.duration ?? 0) || 0

/** Rows summed under a key, remembered in order of first appearance. */
class Sums<K, R extends { totalDuration: number }> {
  readonly rows = new Map<K, R>()
  add(key: K, secs: number, fresh: () => R): R {
    let row = this.rows.get(key)
    if (!row) {
      row = fresh()
      this.rows.set(key, row)
    }
    row.totalDuration += secs
    return row
  }
  /** Most first; the sort is stable, so ties keep their order of first appearance. */
  mostFirst(): R[] {
    return [...this.rows.values()].sort((a, b) => b.totalDuration - a.totalDuration)
  }
}

const byDate = (a: DayRow, b: DayRow) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0)
const byDateThenMost = (a: DayRow, b: DayRow) => byDate(a, b) || b.totalDuration - a.totalDuration

// As the service's: only days (and day parts) that have time.
function dayRows(sums: Map<string, number>): DayRow[] {
  return [...sums.entries()].filter(([, s]) => s > 0).map(([date, totalDuration]) => ({ date, totalDuration })).sort(byDate)
}
const dayParts = <R extends DayRow>(rows: Iterable<R>) => [...rows].filter((r) => r.totalDuration > 0).sort(byDateThenMost)

export interface Aggregate {
  total: number
  billable: number
  byProject: ProjectRow[]
  byTag: TagRow[]
  byClient: ClientRow[]
  byDay: DayRow[]
  byDayByProject: DayProjectRow[]
  byDayByTag: DayTagRow[]
  billableByDay: DayRow[]
  byMember: MemberRow[]
}

/** An author's name by user id, from the service's member rows. */
export const memberNames = (rows: readonly MemberRow[]): Map<string, string> => new Map(rows.map((m) => [m.userId, m.userName]))

/**
 * Every part of the report summed from entries in one pass. `full` false leaves out what the service's
 * report already holds (total, project, tag and day parts).
 */
export function aggregate(
  entries: readonly TimeEntry[],
  clients: readonly Pick<Client, 'id' | 'name' | 'color'>[],
  { full = true, names = new Map() }: { full?: boolean; names?: ReadonlyMap<string, string> } = {},
): Aggregate {
  const clientById = new Map(clients.map((c) => [c.id, c]))
  const byClient = new Sums<string | null, ClientRow>()
  const billableDays = new Map<string, number>()
  let billable = 0
  const byProject = new Sums<string | null, ProjectRow>()
  const byTag = new Sums<string, TagRow>()
  const days = new Map<string, number>()
  const dayProject = new Sums<string, DayProjectRow>()
  const dayTag = new Sums<string, DayTagRow>()
  const byMember = new Sums<string, MemberRow>()
  let total = 0

  for (const e of entries) {
    const secs = seconds(e)
    const day = entryDay(e)
    const clientId = e.project?.clientId ?? null
    byClient.add(clientId, secs, () => {
      const c = clientId ? clientById.get(clientId) : undefined
      return { clientId, clientName: c?.name ?? null, clientColor: c?.color ?? null, totalDuration: 0, entryCount: 0 }
    }).entryCount++
    if (e.billable) {
      billable += secs
      billableDays.set(day, (billableDays.get(day) ?? 0) + secs)
    }
    if (!full) continue

    total += secs
    const p = e.project ?? null
    const projectId = p?.id ?? e.projectId ?? null
    byProject.add(projectId, secs, () => ({
      projectId, projectName: p?.name ?? null, projectColor: p?.color ?? null, totalDuration: 0, entryCount: 0,
    })).entryCount++
    days.set(day, (days.get(day) ?? 0) + secs)
    const userId = e.userId ?? ''
    byMember.add(userId, secs, () => ({ userId, userName: names.get(userId) ?? 'Unknown member', totalDuration: 0, entryCount: 0 })).entryCount++
    dayProject.add(`${day}\u0000${projectId ?? ''}`, secs, () => ({
      date: day, projectId, projectName: p?.name ?? null, projectColor: p?.color ?? null, totalDuration: 0,
    }))
    for (const { tag } of e.timeEntryTags ?? []) {
      // every tag of an entry carries the entry's full duration
      byTag.add(tag.id, secs, () => ({ tagId: tag.id, tagName: tag.name, tagColor: tag.color, totalDuration: 0, entryCount: 0 })).entryCount++
      dayTag.add(`${day}\u0000${tag.id}`, secs, () => ({ date: day, tagId: tag.id, tagName: tag.name, tagColor: tag.color, totalDuration: 0 }))
    }
  }

  return {
    total,
    billable,
    byProject: byProject.mostFirst(),
    byTag: byTag.mostFirst(),
    byClient: byClient.mostFirst(),
    byDay: dayRows(days),
    byDayByProject: dayParts(dayProject.rows.values()),
    byDayByTag: dayParts(dayTag.rows.values()),
    billableByDay: dayRows(billableDays),
    byMember: byMember.mostFirst(),
  }
}

export function buildViewModel(
  report: Report,
  selection: ReportFilterSelection,
  periodDays: number,
  clients: readonly Pick<Client, 'id' | 'name' | 'color'>[],
): ReportViewModel {
  const active = filtersActive(selection)
  const entries = active ? filterEntries(report.entries, selection) : report.entries
  const a = aggregate(entries, clients, { full: active, names: active ? memberNames(report.byMember) : undefined })
  const common = { byClient: a.byClient, billableByDay: a.billableByDay, entries }
  if (!active) {
    return {
      ...common,
      summary: { ...report.summary, billableDuration: a.billable },
      byProject: report.byProject,
      byTag: report.byTag,
      byDay: report.byDay,
      byDayByProject: report.byDayByProject,
      byDayByTag: report.byDayByTag,
      byMember: report.byMember,
    }
  }
  return {
    ...common,
    summary: {
      totalDuration: a.total,
      entryCount: entries.length,
      avgPerDay: periodDays > 0 ? Math.round(a.total / periodDays) : 0,
      earnings: [],
      billableDuration: a.billable,
    },
    byProject: a.byProject,
    byTag: a.byTag,
    byDay: a.byDay,
    byDayByProject: a.byDayByProject,
    byDayByTag: a.byDayByTag,
    byMember: a.byMember,
  }
}

/** A row's share of a total as a whole percentage; 0 when the total is 0. */
export function sharePercent(secs: number, total: number): number {
  return total > 0 ? Math.round((secs / total) * 100) : 0
}
