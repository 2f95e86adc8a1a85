// Calendar dates as "YYYY-MM-DD" text. The arithmetic runs on UTC dates so that a day is always one day:
// the local clock's daylight-saving jumps never add, drop or repeat a date. Weeks start on the locale's first
// day (Monday unless it says otherwise).
import { firstDayOfWeek, formatDateRange } from '../core/format'

export type CalendarView = 'month' | 'week' | 'day'

const pad = (n: number) => String(n).padStart(2, '0')

export function isoDate(year: number, month: number, day: number): string {
  const d = new Date(Date.UTC(year, month - 1, day))
  return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`
}

export function parts(date: string): { year: number; month: number; day: number } {
  const [year = 1970, month = 1, day = 1] = date.split('-').map(Number)
  return { year, month, day }
}

export function addDays(date: string, days: number): string {
  const p = parts(date)
  return isoDate(p.year, p.month, p.day + days)
}

/** The place of `date` in its week: 0 for the week's first day (`firstDay`, as getDay() counts) … 6. */
export function weekdayIndex(date: string, firstDay = firstDayOfWeek()): number {
  const p = parts(date)
  return (new Date(Date.UTC(p.year, p.month - 1, p.day)).getUTCDay() - firstDay + 7) % 7
}

/** The first day of the week holding `date`. */
export function weekStart(date: string, firstDay = firstDayOfWeek()): string {
  return addDays(date, -weekdayIndex(date, firstDay))
}

export function weekDates(start: string): string[] {
  return Array.from({ length: 7 }, (_, i) => addDays(start, i))
}

export function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate()
}

/** The instant at which a local date begins (its first local midnight, or the first moment after a jump). */
export function localDayStart(date: string): Date {
  const p = parts(date)
  return new Date(p.year, p.month - 1, p.day, 0, 0, 0, 0)
}

export interface MonthCell {
  date: string
  day: number
  /** False for the leading days of the previous and the trailing days of the next month. */
  inMonth: boolean
}

/** Whole weeks: the previous month's last days, the month, then the next month's first days. */
export function monthCells(year: number, month: number, firstDay = firstDayOfWeek()): MonthCell[] {
  const first = isoDate(year, month, 1)
  const leading = weekdayIndex(first, firstDay)
  const length = daysInMonth(year, month)
  const count = Math.ceil((leading + length) / 7) * 7
  return Array.from({ length: count }, (_, i) => {
    const date = addDays(first, i - leading)
    return { date, day: parts(date).day, inMonth: i >= leading && i < leading + length }
  })
}

/** A date at local noon, for formatting: noon exists on every day, whatever the clock changes. */
const noon = (date: string) => {
  const p = parts(date)
  return new Date(p.year, p.month - 1, p.day, 12)
}

export function periodLabel(view: CalendarView, date: string, locale?: string): string {
  if (view === 'month') {
    const p = parts(date)
    return noon(isoDate(p.year, p.month, 1)).toLocaleDateString(locale, { month: 'long', year: 'numeric' })
  }
  if (view === 'day') {
    return noon(date).toLocaleDateString(locale, { weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' })
  }
  const start = weekStart(date, firstDayOfWeek(locale))
  return formatDateRange(noon(start), noon(addDays(start, 6)), locale)
}

/** The date selected after the previous (-1) or next (+1) arrow. */
export function stepDate(view: CalendarView, date: string, direction: 1 | -1, firstDay = firstDayOfWeek()): string {
  if (view === 'day') return addDays(date, direction)
  if (view === 'week') return addDays(weekStart(date, firstDay), 7 * direction)
  const p = parts(date)
  // the day stays within the new month (31 March back to 28 February)
  const target = new Date(Date.UTC(p.year, p.month - 1 + direction, 1))
  const y = target.getUTCFullYear()
  const m = target.getUTCMonth() + 1
  return isoDate(y, m, Math.min(p.day, daysInMonth(y, m)))
}
