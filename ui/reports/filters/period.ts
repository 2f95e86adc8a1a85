// The report period as local calendar dates ("YYYY-MM-DD"), its presets, and the instants a request sends.
import { dateKey, firstDayOfWeek, startOfLocalWeek } from '../../core/format'

export interface Period {
  from: string
  to: string
}

/** Date text moved by whole calendar days; daylight-saving changes cannot shift it. */
export function addDays(date: string, days: number): string {
  const [y, m, d] = date.split('-').map(Number)
  return dateKey(new Date(y, m - 1, d + days))
}

export function todayText(now = new Date()): string {
  return dateKey(now)
}

/** Today minus 30 days to today: one day longer than the "Last 30 days" preset. */
export function defaultPeriod(now = new Date()): Period {
  const today = todayText(now)
  return { from: addDays(today, -30), to: today }
}

/** Calendar days from the first to the last day, both included. */
export function periodLengthDays({ from, to }: Period): number {
  const utc = (t: string) => {
    const [y, m, d] = t.split('-').map(Number)
    return Date.UTC(y, m - 1, d)
  }
  return Math.round((utc(to) - utc(from)) / 86_400_000) + 1
}

/** Local midnight of the first day to 23:59:59.999 local time of the last, as UTC instants. */
export function periodInstants({ from, to }: Period): { from: string; to: string } {
  const [fy, fm, fd] = from.split('-').map(Number)
  const [ty, tm, td] = to.split('-').map(Number)
  return {
    from: new Date(fy, fm - 1, fd, 0, 0, 0, 0).toISOString(),
    to: new Date(ty, tm - 1, td, 23, 59, 59, 999).toISOString(),
  }
}

export interface DatePreset {
  label: string
  /** `firstDay`: the day weeks start on, as getDay() counts; the locale's when not given */
  period: (now: Date, firstDay?: number) => Period
}

const weekStartOf = (now: Date, firstDay: number) => dateKey(startOfLocalWeek(now, firstDay))

/** The presets menu in its three groups; weeks begin on the locale's first day. */
export const DATE_PRESET_GROUPS: DatePreset[][] = [
  [
    { label: 'Today', period: (now) => ({ from: todayText(now), to: todayText(now) }) },
    { label: 'Yesterday', period: (now) => ({ from: addDays(todayText(now), -1), to: addDays(todayText(now), -1) }) },
    { label: 'Last 7 days', period: (now) => ({ from: addDays(todayText(now), -6), to: todayText(now) }) },
    { label: 'Last 30 days', period: (now) => ({ from: addDays(todayText(now), -29), to: todayText(now) }) },
  ],
  [
    { label: 'This week', period: (now, firstDay = firstDayOfWeek()) => ({ from: weekStartOf(now, firstDay), to: todayText(now) }) },
    {
      label: 'Last week',
      period: (now, firstDay = firstDayOfWeek()) => {
        const start = weekStartOf(now, firstDay)
        return { from: addDays(start, -7), to: addDays(start, -1) }
      },
    },
    { label: 'This month', period: (now) => ({ from: dateKey(new Date(now.getFullYear(), now.getMonth(), 1)), to: todayText(now) }) },
    {
      label: 'Last month',
      period: (now) => ({
        from: dateKey(new Date(now.getFullYear(), now.getMonth() - 1, 1)),
        to: dateKey(new Date(now.getFullYear(), now.getMonth(), 0)),
      }),
    },
  ],
  [
    { label: 'This year', period: (now) => ({ from: `${now.getFullYear()}-01-01`, to: todayText(now) }) },
    { label: 'Last year', period: (now) => ({ from: `${now.getFullYear() - 1}-01-01`, to: `${now.getFullYear() - 1}-12-31` }) },
  ],
]
