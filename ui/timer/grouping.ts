// Day groups and, within a day, groups of identical work for the entry list.
import { dateKey } from '../core/format'
import type { TimeEntry } from '../core/records'

export interface SubGroup {
  key: string
  stableKey: string
  entries: TimeEntry[]
  totalDuration: number
  firstStartTime: string
  lastEndTime: string | null
}

export interface DayGroup {
  date: string
  dateKey: string
  totalDuration: number
  subGroups: SubGroup[]
}

function linkSignature(l: { instanceId?: string | null; externalIssueId: string; activityId?: number | null }): string {
  return `${l.instanceId ?? ''}:${l.externalIssueId}:${l.activityId ?? ''}`
}

export function groupingKey(day: string, e: TimeEntry): string {
  const tags = (e.timeEntryTags ?? []).map((t) => t.tag.id).sort().join(',')
  const links = (e.links ?? []).map(linkSignature).sort().join(',')
  return [day, e.description ?? '', e.projectId ?? '', tags, String(e.billable ?? true), links].join('::')
}

export function buildDayGroups(
  entries: TimeEntry[],
  dailyTotals: Record<string, number>,
  runningOnDate: (date: string) => number = () => 0,
): DayGroup[] {
  const days = new Map<string, { date: string; sum: number; subs: Map<string, TimeEntry[]> }>()
  for (const e of entries) {
    const day = dateKey(new Date(e.startTime))
    let d = days.get(day)
    if (!d) {
      d = { date: e.startTime, sum: 0, subs: new Map() }
      days.set(day, d)
    }
    d.sum += e.duration ?? 0
    const key = groupingKey(day, e)
    const list = d.subs.get(key)
    if (list) list.push(e)
    else d.subs.set(key, [e])
  }
  return [...days.entries()].map(([day, d]) => ({
    date: d.date,
    dateKey: day,
    totalDuration: (day in dailyTotals ? dailyTotals[day] : d.sum) + runningOnDate(day),
    subGroups: [...d.subs.entries()].map(([key, list]) => subGroup(key, list)),
  }))
}

function subGroup(key: string, list: TimeEntry[]): SubGroup {
  let first = list[0].startTime
  let last: string | null = list[0].endTime
  for (const e of list) {
    if (new Date(e.startTime) < new Date(first)) first = e.startTime
    if (e.endTime && (!last || e.endTime > last)) last = e.endTime
  }
  return {
    key,
    stableKey: list.map((e) => e.id).join(','),
    entries: list,
    totalDuration: list.reduce((n, e) => n + (e.duration ?? 0), 0),
    firstStartTime: first,
    lastEndTime: last,
  }
}

/** Calendar days between two instants' local dates (for the "+1d" mark). */
export function dayDifference(start: string, end: string): number {
  const a = new Date(start)
  const b = new Date(end)
  const da = Date.UTC(a.getFullYear(), a.getMonth(), a.getDate())
  const db = Date.UTC(b.getFullYear(), b.getMonth(), b.getDate())
  return Math.round((db - da) / 86400000)
}
