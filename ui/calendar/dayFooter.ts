// The day view's footer: how many entries and planned blocks start on the day, and the recorded time.
import { dateKey, plural } from '../core/format'
import type { CalendarItem } from './timeline'

/** Null when the day has neither. Items are counted on the day they start, as the month's totals are. */
export function dayFooter(items: CalendarItem[], date: string): { label: string; seconds: number } | null {
  const onDay = items.filter((i) => dateKey(new Date(i.startTime)) === date)
  const recorded = onDay.filter((i) => i.type === 'actual')
  const planned = onDay.length - recorded.length
  if (!onDay.length) return null
  const seconds = recorded.reduce((sum, i) => sum + (i.duration ?? 0), 0)
  const entries = plural(recorded.length, 'entry')
  return { label: planned ? `${entries} · ${planned} planned` : entries, seconds }
}
