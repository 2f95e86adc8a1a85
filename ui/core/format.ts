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

export function formatDuration(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds || 0))
  return `${pad(Math.floor(s / 3600))}:${pad(Math.floor((s % 3600) / 60))}:${pad(s % 60)}`
}

// Made once: a formatter costs far more to make than to use, and lists format hundreds of times.
const timeFormat = new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit' })
const dateFormat = new Intl.DateTimeFormat(undefined, { weekday: 'short', month: 'short', day: 'numeric' })

export function formatTime(instant: string | Date): string {
  return timeFormat.format(new Date(instant))
}

export function formatDate(instant: string | Date): string {
  return dateFormat.format(new Date(instant))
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

export function parseTimeInput(text: string): string | null {
  const digits = (text ?? '').replace(/\D/g, '')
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
    const match = /^(\d{1,2}):(\d{2})$/.exec((text ?? '').trim())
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

export function startOfLocalWeek(now = new Date()): Date {
  const back = (now.getDay() + 6) % 7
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
  else periodStart = startOfLocalWeek(now)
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
