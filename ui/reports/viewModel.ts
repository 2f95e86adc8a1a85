// What the reports view draws: the service's figures while no filter is active, otherwise the same parts
// recomputed from the filtered entries in one pass. The client breakdown, the billable time and the chart's
// billable days always come from the entries.
import { dateKey } from '../core/format'
import type { Client, CurrencyTotal, DetailedReport, TimeEntry } from '../core/records'
import type { DayProjectRow, DayTagRow } from './chart'
import { entryIndex, keptPositions } from './entryIndex'
import { filtersActive, type ReportFilterSelection } from './filters/entryFilter'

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

/** Rows numbered by key, summed in typed arrays, remembered in order of first appearance. */
class Tally<R extends { totalDuration: number; entryCount: number }> {
  private readonly secs: Float64Array
  private readonly counts: Int32Array
  private readonly rows: (R | undefined)[]
  private readonly order: number[] = []
  constructor(size: number) {
    this.secs = new Float64Array(size)
    this.counts = new Int32Array(size)
    this.rows = new Array<R | undefined>(size)
  }
  add(key: number, secs: number, fresh: () => R): void {
    if (this.rows[key] === undefined) {
      this.rows[key] = fresh()
      this.order.push(key)
    }
    this.secs[key] += secs
    this.counts[key]++
  }
  /** Most first; the sort is stable, so ties keep their order of first appearance. */
  mostFirst(): R[] {
    return this.order
      .map((k) => Object.assign(this.rows[k]!, { totalDuration: this.secs[k], entryCount: this.counts[k] }))
      .sort((a, b) => b.totalDuration - a.totalDuration)
  }
}

const byDate = (a: DayRow, b: DayRow) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0)
const byDateThenMost = (a: DayRow, b: DayRow) => byDate(a, b) || b.totalDuration - a.totalDuration

// As the service's: only days (and day parts) that have time. The index numbers days in date order.
function dayRows(days: readonly string[], sums: Float64Array): DayRow[] {
  const out: DayRow[] = []
  for (let d = 0; d < sums.length; d++) if (sums[d] > 0) out.push({ date: days[d], totalDuration: sums[d] })
  return out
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

interface AggregateOptions {
  /** false leaves out what the service's report already holds (total, project, tag, day and member parts) */
  full?: boolean
  names?: ReadonlyMap<string, string>
  /** the entries to sum, as positions in the list; none: all of them */
  positions?: Int32Array
}

/** Every part of the report summed from entries in one pass. */
export function aggregate(
  entries: readonly TimeEntry[],
  clients: readonly Pick<Client, 'id' | 'name' | 'color'>[],
  { full = true, names = new Map(), positions }: AggregateOptions = {},
): Aggregate {
  const ix = entryIndex(entries, entryDay)
  const D = ix.days.length
  const P = ix.projectKeys.length
  const T = ix.tagKeys.length
  const clientById = new Map(clients.map((c) => [c.id, c]))
  const byClient = new Tally<ClientRow>(ix.clientKeys.length)
  const billableDays = new Float64Array(D)
  let billable = 0
  const byProject = new Tally<ProjectRow>(P)
  const byTag = new Tally<TagRow>(T)
  const byMember = new Tally<MemberRow>(ix.memberKeys.length)
  const days = new Float64Array(D)
  // per (day, key): the row, in order of first appearance; numbers, not text, as keys
  const dayProject = new Map<number, DayProjectRow>()
  const dayTag = new Map<number, DayTagRow>()
  let total = 0

  const n = positions ? positions.length : entries.length
  for (let k = 0; k < n; k++) {
    const i = positions ? positions[k] : k
    const secs = ix.seconds[i]
    const day = ix.day[i]
    const c = ix.client[i]
    byClient.add(c, secs, () => {
      const clientId = ix.clientKeys[c]
      const found = clientId ? clientById.get(clientId) : undefined
      return { clientId, clientName: found?.name ?? null, clientColor: found?.color ?? null, totalDuration: 0, entryCount: 0 }
    })
    if (ix.billable[i]) {
      billable += secs
      billableDays[day] += secs
    }
    if (!full) continue

    total += secs
    const e = entries[i]
    const p = ix.project[i]
    byProject.add(p, secs, () => ({
      projectId: ix.projectKeys[p], projectName: e.project?.name ?? null, projectColor: e.project?.color ?? null, totalDuration: 0, entryCount: 0,
    }))
    days[day] += secs
    const m = ix.member[i]
    byMember.add(m, secs, () => {
      const userId = ix.memberKeys[m]
      return { userId, userName: names.get(userId) ?? 'Unknown member', totalDuration: 0, entryCount: 0 }
    })
    const dp = day * P + p
    let dpRow = dayProject.get(dp)
    if (!dpRow) {
      dpRow = { date: ix.days[day], projectId: ix.projectKeys[p], projectName: e.project?.name ?? null, projectColor: e.project?.color ?? null, totalDuration: 0 }
      dayProject.set(dp, dpRow)
    }
    dpRow.totalDuration += secs
    for (let t = ix.tagStart[i], slot = 0; t < ix.tagStart[i + 1]; t++, slot++) {
      // every tag of an entry carries the entry's full duration
      const tag = ix.tagList[t]
      const ref = () => e.timeEntryTags![slot].tag
      byTag.add(tag, secs, () => ({ tagId: ref().id, tagName: ref().name, tagColor: ref().color, totalDuration: 0, entryCount: 0 }))
      const dt = day * T + tag
      let dtRow = dayTag.get(dt)
      if (!dtRow) {
        dtRow = { date: ix.days[day], tagId: ref().id, tagName: ref().name, tagColor: ref().color, totalDuration: 0 }
        dayTag.set(dt, dtRow)
      }
      dtRow.totalDuration += secs
    }
  }

  return {
    total,
    billable,
    byProject: byProject.mostFirst(),
    byTag: byTag.mostFirst(),
    byClient: byClient.mostFirst(),
    byDay: dayRows(ix.days, days),
    byDayByProject: dayParts(dayProject.values()),
    byDayByTag: dayParts(dayTag.values()),
    billableByDay: dayRows(ix.days, billableDays),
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
  const positions = active ? keptPositions(entryIndex(report.entries, entryDay), selection) : undefined
  const entries = positions ? Array.from(positions, (i) => report.entries[i]) : report.entries
  const a = aggregate(report.entries, clients, { full: active, names: active ? memberNames(report.byMember) : undefined, positions })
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
