// Display and input helpers shared by every view. Pure functions of their arguments and the local
// clock, time zone and locale.
import type { CurrencyTotal, TimeEntry } from './records'

const pad = (n: number, width = 2) => String(n).padStart(width, '0')

export function formatHms(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds || 0))
  const h = Math.floor(s / 3600)
  const m = Math.floor((s % 3600) / 60)
  const r = s % 60
  const parts: string[] = []
  if (h > 0) parts.push(`${h}h`)
  if (m > 0 || (h > 0 && r === 0)) parts.push(`${m}m`)
  if (r > 0) parts.push(`${r}s`)
  return parts.length ? parts.join(' ') : '0m'
}

/** Hours and whole minutes, as summaries, cards and charts write a span: "3h 30m", "1h 0m", "45m". */
export function formatHm(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds || 0))
  const h = Math.floor(s / 3600)
  const m = Math.floor((s % 3600) / 60)
  return h > 0 ? `${h}h ${m}m` : `${m}m`
}

export function formatDuration(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds || 0))
  return `${pad(Math.floor(s / 3600))}:${pad(Math.floor((s % 3600) / 60))}:${pad(s % 60)}`
}

// The locale's conventions. `locale` is for tests and the printed page; views pass nothing and get the
// browser's. Formatters are made once per locale: one costs far more to make than to use, and lists format
// hundreds of times.
const formatters = new Map<string, Intl.DateTimeFormat>()
function formatter(locale: string | undefined, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale ?? ''}|${JSON.stringify(options)}`
  let f = formatters.get(key)
  if (!f) formatters.set(key, (f = new Intl.DateTimeFormat(locale, options)))
  return f
}

/** Whether the locale writes the time of day on a 12-hour clock ("2:05 PM") rather than 24 hours ("14:05"). */
export function uses12HourClock(locale?: string): boolean {
  const cycle = formatter(locale, { hour: 'numeric' }).resolvedOptions().hourCycle
  return cycle === 'h11' || cycle === 'h12'
}

function clockOptions(locale: string | undefined): Intl.DateTimeFormatOptions {
  return uses12HourClock(locale)
    ? { hour: 'numeric', minute: '2-digit', hourCycle: 'h12' }
    : { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }
}

/** The time of day of an instant, as every view shows it: "14:05", or "2:05 PM" where the locale uses 12 hours. */
export function formatTime(instant: string | Date, locale?: string): string {
  return formatter(locale, clockOptions(locale)).format(new Date(instant))
}

/** A whole hour of the local day (0–24) on formatTime's clock, for hour lines: "09:00", or "9 AM" on 12 hours. */
export function formatHour(hour: number, locale?: string): string {
  const d = new Date(2000, 0, 1, hour % 24)
  return uses12HourClock(locale) ? formatter(locale, { hour: 'numeric', hourCycle: 'h12' }).format(d) : formatTime(d, locale)
}

/** A date with its weekday: "Tue, Mar 3" or "Tue 3 Mar", as the locale orders them. */
export function formatDate(instant: string | Date, locale?: string): string {
  return formatter(locale, { weekday: 'short', month: 'short', day: 'numeric' }).format(new Date(instant))
}

/** A day of the month: "Mar 3" or "3 Mar". */
export function formatDayMonth(instant: string | Date, locale?: string): string {
  return formatter(locale, { month: 'short', day: 'numeric' }).format(new Date(instant))
}

/** A day written out: "Tuesday, March 3" or "Tuesday 3 March", with its year when asked. */
export function formatLongDate(instant: string | Date, locale?: string, withYear = false): string {
  const options: Intl.DateTimeFormatOptions = { weekday: 'long', month: 'long', day: 'numeric' }
  return formatter(locale, withYear ? { ...options, year: 'numeric' } : options).format(new Date(instant))
}

/** The weekday's name: "Tuesday". */
export function formatWeekday(instant: string | Date, locale?: string): string {
  return formatter(locale, { weekday: 'long' }).format(new Date(instant))
}

/** A full date: "Mar 3, 2026" or "3 Mar 2026". */
export function formatFullDate(instant: string | Date, locale?: string): string {
  return formatter(locale, { month: 'short', day: 'numeric', year: 'numeric' }).format(new Date(instant))
}

/** Two dates as one span, each part once: "Mar 9 – 15, 2026", "9 – 15 Mar 2026", "Dec 28, 2026 – Jan 3, 2027". */
export function formatDateRange(from: string | Date, to: string | Date, locale?: string): string {
  return formatter(locale, { month: 'short', day: 'numeric', year: 'numeric' }).formatRange(new Date(from), new Date(to))
}

/** A local calendar date "YYYY-MM-DD" as a Date at its noon, so that formatting it never lands on a neighbour. */
export function localDateAtNoon(date: string): Date {
  const [y, m, d] = date.split('-').map(Number)
  return new Date(y, (m || 1) - 1, d || 1, 12)
}

interface WeekInfo {
  firstDay?: number
}

/**
 * The day a week starts on, as Date.getDay() counts (0 Sunday, 1 Monday, ... 6 Saturday): the locale's,
 * where the browser tells it, otherwise Monday.
 */
export function firstDayOfWeek(locale?: string): number {
  try {
    const tag = new Intl.Locale(locale ?? formatter(undefined, {}).resolvedOptions().locale) as Intl.Locale & {
      getWeekInfo?: () => WeekInfo
      weekInfo?: WeekInfo
    }
    const first = (tag.getWeekInfo?.() ?? tag.weekInfo)?.firstDay
    if (typeof first === 'number' && first >= 1 && first <= 7) return first % 7
  } catch {
    // an unknown locale or no week data: Monday
  }
  return 1
}

/** The short weekday names in the order of a week starting on `firstDay`: "Mon", "Tue", ... */
export function weekdayNames(firstDay = firstDayOfWeek(), locale?: string): string[] {
  // 4 January 1970 was a Sunday
  return Array.from({ length: 7 }, (_, i) => formatter(locale, { weekday: 'short' }).format(new Date(1970, 0, 4 + ((firstDay + i) % 7), 12)))
}

const pluralRules = new Intl.PluralRules('en-US')

/** A count with its noun: "1 member", "3 members", "1 entry", "0 entries". The texts are English. */
export function plural(n: number, singular: string, many?: string): string {
  const word = pluralRules.select(n) === 'one' ? singular : (many ?? (singular.endsWith('y') && !/[aeiou]y$/.test(singular) ? `${singular.slice(0, -1)}ies` : `${singular}s`))
  return `${n} ${word}`
}

export function isToday(instant: string | Date): boolean {
  return dateKey(new Date(instant)) === dateKey(new Date())
}

export function isLightColor(color: string): boolean {
  const hex = (color || '').replace('#', '')
  if (!/^[0-9a-fA-F]{6}$/.test(hex)) return false
  const r = parseInt(hex.slice(0, 2), 16)
  const g = parseInt(hex.slice(2, 4), 16)
  const b = parseInt(hex.slice(4, 6), 16)
  return 0.299 * r + 0.587 * g + 0.114 * b > 160
}

const moneyLocale: Record<string, string> = { CZK: 'cs-CZ', EUR: 'de-DE' }

export function formatMoney(amount: number, currency = 'CZK'): string {
  return new Intl.NumberFormat(moneyLocale[currency] ?? 'en-US', {
    style: 'currency',
    currency,
    minimumFractionDigits: 0,
    maximumFractionDigits: 2,
  }).format((amount || 0) / 100)
}

/** One amount per currency with earnings, in order; the CZK zero amount when there is none. */
export function earningsLines(list: CurrencyTotal[] | null | undefined): string[] {
  const positive = (list ?? []).filter((e) => e.total > 0)
  if (!positive.length) return [formatMoney(0, 'CZK')]
  return positive.map((e) => formatMoney(e.total, e.currency))
}

export function formatEarnings(list: CurrencyTotal[] | null | undefined): string {
  return earningsLines(list).join(' + ')
}

export function formatBillable(seconds: number): string | undefined {
  return seconds > 0 ? `${formatHms(seconds)} billable` : undefined
}

export function timeOfDay(instant: string | Date): string {
  const d = new Date(instant)
  return `${pad(d.getHours())}:${pad(d.getMinutes())}`
}

/** The longest time of day a field takes: "12:30 a.m." */
export const CLOCK_TEXT_MAX = 10

/**
 * "HH:MM" of a typed time of day, or null. "930", "0930", "9:30" and "21:30" are read on 24 hours; a
 * trailing "am"/"pm" (any case, dots and spaces allowed: "9:30 PM", "9pm", "1230a.m.") reads the hour on
 * 12, as the fields show the time where the locale uses 12 hours.
 */
export function parseTimeInput(text: string): string | null {
  const t = (text ?? '').trim()
  const meridiem = /^(.*?)\s*([ap])\.?\s*(?:m\.?)?$/i.exec(t)
  if (meridiem) {
    const rest = meridiem[1]
    const clock = /^\d{1,2}$/.test(rest) ? `${rest}:00` : parseTimeInput(rest)
    if (!clock || !/^\d/.test(rest)) return null
    const [h, m] = clock.split(':').map(Number)
    if (h < 1 || h > 12) return null
    const pm = meridiem[2].toLowerCase() === 'p'
    return `${pad((h % 12) + (pm ? 12 : 0))}:${pad(m)}`
  }
  const digits = t.replace(/\D/g, '')
  let h: number
  let m: number
  if (digits.length === 4) {
    h = Number(digits.slice(0, 2))
    m = Number(digits.slice(2))
    if (h > 23 || m > 59) return null
  } else if (digits.length === 3) {
    h = Number(digits.slice(0, 1))
    m = Number(digits.slice(1))
    if (m > 59) return null
  } else {
    const match = /^(\d{1,2}):(\d{2})$/.exec(t)
    if (!match) return null
    h = Number(match[1])
    m = Number(match[2])
    if (h > 23 || m > 59) return null
  }
  return `${pad(h)}:${pad(m)}`
}

// A number followed by its unit, as people write durations: "2h", "1h 30m", "1h30m", "90m", "45s",
// "1.5h", "1,5 h", "1 hr 5 min", any case. The parts come in the order hours, minutes, seconds, each
// at most once, with or without spaces; a part may have a decimal fraction and the total is rounded to
// whole seconds. A part's number is not limited by the next unit ("90m" is 5400). Once a text has a
// letter, every number must carry a unit: "1h 30", "1:30h", "30m 1h", "1h 2h", "-1h", "1.5.2h", "2x"
// and a unit without a number are refused rather than read some other way, so that the field restores
// instead of saving a guess.
const NUMBER = String.raw`(\d+(?:[.,]\d+)?|[.,]\d+)`
const UNIT_DURATION = new RegExp(
  String.raw`^(?:${NUMBER}\s*(?:h|hrs?|hours?))?\s*(?:${NUMBER}\s*(?:m|mins?|minutes?))?\s*(?:${NUMBER}\s*(?:s|secs?|seconds?))?$`,
  'i',
)

function parseUnitDuration(text: string): number | null {
  const match = UNIT_DURATION.exec(text)
  if (!match || match.slice(1).every((part) => part === undefined)) return null
  const [h = 0, m = 0, s = 0] = match.slice(1).map((part) => (part === undefined ? 0 : Number(part.replace(',', '.'))))
  return Math.round(h * 3600 + m * 60 + s)
}

/**
 * Seconds of a typed duration, or null. Texts without letters follow the clock and digit rules:
 * "1:30" and "1:30:15" are hours, minutes and seconds; otherwise up to six digits are read as HHMMSS
 * ("130" is 90, "90" is nothing). Texts with letters are read by their units (see above).
 */
export function parseDurationInput(text: string): number | null {
  const t = (text ?? '').trim()
  if (/\p{L}/u.test(t)) return parseUnitDuration(t)
  const clock = /^(\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec(t)
  let h: number
  let m: number
  let s: number
  if (clock) {
    h = Number(clock[1])
    m = Number(clock[2])
    s = Number(clock[3] ?? 0)
  } else {
    const digits = t.replace(/\D/g, '')
    if (digits.length < 1 || digits.length > 6) return null
    const six = digits.padStart(6, '0')
    h = Number(six.slice(0, 2))
    m = Number(six.slice(2, 4))
    s = Number(six.slice(4))
  }
  if (m > 59 || s > 59) return null
  return h * 3600 + m * 60 + s
}

export function dateKey(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`
}

/** Seconds since local midnight of an instant. */
export function localSeconds(instant: string | Date): number {
  const d = new Date(instant)
  return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds()
}

export interface CalendarDate {
  year: number
  month: number
  day: number
}

export function localCalendarDate(instant: string | Date): CalendarDate {
  const d = new Date(instant)
  return { year: d.getFullYear(), month: d.getMonth() + 1, day: d.getDate() }
}

/** The instant of a local date at a clock time ("HH:MM" or "HH:MM:SS"), milliseconds 0, as ISO text. */
export function instantAt(date: CalendarDate, clock: string): string {
  const [h = 0, m = 0, s = 0] = clock.split(':').map(Number)
  return new Date(date.year, date.month - 1, date.day, h, m, s, 0).toISOString()
}

export function startOfLocalMonth(now = new Date()): Date {
  return new Date(now.getFullYear(), now.getMonth(), 1)
}

/** Local midnight of the first day of the week around `now`; the week starts on `firstDay` (as getDay() counts). */
export function startOfLocalWeek(now = new Date(), firstDay = firstDayOfWeek()): Date {
  const back = (now.getDay() - firstDay + 7) % 7
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() - back)
}

export interface RunningFilter {
  workspaceId?: string | null
  projectId?: string | null
  tagId?: string | null
  billable?: boolean | null
}

function runningMatches(entry: TimeEntry, filter: RunningFilter): boolean {
  if (filter.workspaceId != null && entry.workspaceId !== filter.workspaceId) return false
  if (filter.projectId != null && entry.projectId !== filter.projectId) return false
  if (filter.tagId != null && !(entry.timeEntryTags ?? []).some((t) => t.tag.id === filter.tagId)) return false
  if (filter.billable != null && (entry.billable ?? true) !== filter.billable) return false
  return true
}

/** Seconds of the running entry inside the current day, week or month (0 when it started before). */
export function runningSecondsOf(
  entry: TimeEntry | null,
  elapsed: number,
  period: string,
  filter: RunningFilter = {},
): number {
  if (!entry || !runningMatches(entry, filter)) return 0
  const start = new Date(entry.startTime)
  const now = new Date(start.getTime() + elapsed * 1000)
  let periodStart: Date
  if (period === 'daily') periodStart = new Date(now.getFullYear(), now.getMonth(), now.getDate())
  else if (period === 'monthly') periodStart = startOfLocalMonth(now)
  // goals and the dashboard's week are the service's, which starts on Monday
  else periodStart = startOfLocalWeek(now, 1)
  return start < periodStart ? 0 : elapsed
}

export function runningSecondsOnDateOf(
  entry: TimeEntry | null,
  elapsed: number,
  date: string,
  filter: RunningFilter = {},
): number {
  if (!entry || !runningMatches(entry, filter)) return 0
  return dateKey(new Date(entry.startTime)) === date ? elapsed : 0
}
