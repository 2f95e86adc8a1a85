// Figures of the team page, from the dashboard's seconds.
import { dateKey, formatHm, weekdayNames } from '../core/format'

/** "—" for nothing, else as every summary writes a span ("1h 30m", "30m"). */
export function shortDuration(seconds: number): string {
  if (!seconds || seconds <= 0) return '—'
  return formatHm(seconds)
}

/** A bar's width in percent of the largest (at least 1). */
export const barPercent = (value: number, largest: number) => Math.round((value / Math.max(largest, 1)) * 100)

/** A project's share of all totals, in percent (a sum of 0 counts as 1). */
export const sharePercent = (value: number, sum: number) => Math.round((value / (sum || 1)) * 100)

export interface TrendBar {
  date: string
  weekday: string
  value: number
  height: number
  today: boolean
}


/** The six days before today and today, oldest first; a positive value is never drawn below 4 %. */
export function lastSevenDays(trends: { date: string; total: number }[], now: Date = new Date(), locale?: string): TrendBar[] {
  const byDate = new Map(trends.map((t) => [t.date, t.total]))
  const largest = Math.max(1, ...trends.map((t) => t.total))
  const bars: TrendBar[] = []
  for (let back = 6; back >= 0; back--) {
    const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back)
    const date = dateKey(day)
    const value = byDate.get(date) ?? 0
    const height = value > 0 ? Math.max(4, (value / largest) * 100) : 0
    bars.push({ date, weekday: weekdayNames(day.getDay(), locale)[0], value, height, today: back === 0 })
  }
  return bars
}
