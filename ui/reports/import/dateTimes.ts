// Reading the date-times of imported rows. Texts without an offset are local time, as the service reads
// them (it is told the browser's zone); instants outside the span the service stores count as unreadable,
// so a row the service would refuse is caught here and never sent.

/** The service keeps instants from 1970 (included) to 2100 (excluded). */
const EARLIEST_MS = 0
const END_MS = Date.UTC(2100, 0, 1)

const inRange = (ms: number) => Number.isFinite(ms) && ms >= EARLIEST_MS && ms < END_MS

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]

function daysInMonth(year: number, month: number): number {
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0
  return month === 2 && leap ? 29 : MONTH_DAYS[month - 1]
}

/** A real calendar date: month 1 to 12 and a day that month has (31/04 is not one). */
export function isCalendarDate(year: number, month: number, day: number): boolean {
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month)
}

// The local zone's offset on each day met, when it is the same all day (null on the days the clocks change).
// A file holds many rows on the same days; reading them as UTC plus the day's offset makes no Date each.
// At most one per day of the stored span.
const dayOffsets = new Map<number, number | null>()

function offsetOn(year: number, month: number, day: number): number | null {
  const key = (year * 100 + month) * 100 + day
  let offset = dayOffsets.get(key)
  if (offset === undefined) {
    const first = new Date(year, month - 1, day, 0, 0, 0).getTime() - Date.UTC(year, month - 1, day, 0, 0, 0)
    const last = new Date(year, month - 1, day, 23, 59, 59).getTime() - Date.UTC(year, month - 1, day, 23, 59, 59)
    offset = first === last ? first : null
    dayOffsets.set(key, offset)
  }
  return offset
}

/** The instant of a local date and time of day; null when it is no real one or lies outside the stored span. */
export function localInstant(year: number, month: number, day: number, hour: number, minute: number, second = 0, ms = 0): number | null {
  // before 1970 is outside the span anyway; the Date constructor would read years 0 to 99 as 1900 to 1999
  if (year < 1900 || !isCalendarDate(year, month, day) || hour > 23 || minute > 59 || second > 59) return null
  const offset = offsetOn(year, month, day)
  const t =
    offset === null
      ? new Date(year, month - 1, day, hour, minute, second, ms).getTime()
      : Date.UTC(year, month - 1, day, hour, minute, second, ms) + offset
  return inRange(t) ? t : null
}

const ISO = /^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?)?$/

/**
 * An ISO 8601 date ("YYYY-MM-DD") or date-time ("YYYY-MM-DD", "T" or a space, "HH:MM", optionally ":SS" and a
 * fraction), optionally followed by "Z" or an offset (±HH:MM, ±HHMM, ±HH). Without an offset it is local time.
 * Surrounding spaces and tabs are ignored. These are the texts the service reads; anything else is null.
 */
export function readIsoDateTime(text: string): number | null {
  const m = ISO.exec(text.replace(/^[ \t]+|[ \t]+$/g, ''))
  if (!m) return null
  const [, y, mo, d, h, mi, s, frac, zulu, sign, oh, om] = m
  const year = Number(y)
  const month = Number(mo)
  const day = Number(d)
  if (h === undefined) return localInstant(year, month, day, 0, 0)
  const hour = Number(h)
  const minute = Number(mi)
  const second = s === undefined ? 0 : Number(s)
  const ms = frac === undefined ? 0 : Number(frac.slice(0, 3).padEnd(3, '0'))
  if (!zulu && !sign) return localInstant(year, month, day, hour, minute, second, ms)
  if (year < 1900 || !isCalendarDate(year, month, day) || hour > 23 || minute > 59 || second > 59) return null
  let offsetMin = 0
  if (sign) {
    const offH = Number(oh)
    const offM = om === undefined ? 0 : Number(om)
    if (offH > 23 || offM > 59) return null
    offsetMin = (sign === '-' ? -1 : 1) * (offH * 60 + offM)
  }
  const t = Date.UTC(year, month - 1, day, hour, minute, second, ms) - offsetMin * 60_000
  return inRange(t) ? t : null
}

const TWO = Array.from({ length: 100 }, (_, i) => String(i).padStart(2, '0'))
const THREE = Array.from({ length: 1000 }, (_, i) => String(i).padStart(3, '0'))
const DAY_MS = 86_400_000

/**
 * The UTC text the two trackers' rows carry: "2024-03-04T08:00:00.000Z", as toISOString writes it for the
 * stored span, without a Date for each of a large file's instants.
 */
export function utcText(ms: number): string {
  const days = Math.floor(ms / DAY_MS)
  let rest = ms - days * DAY_MS
  // the civil date of a count of days since 1970-01-01 (proleptic Gregorian)
  const z = days + 719468
  const era = Math.floor(z / 146097)
  const doe = z - era * 146097
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365)
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100))
  const mp = Math.floor((5 * doy + 2) / 153)
  const day = doy - Math.floor((153 * mp + 2) / 5) + 1
  const month = mp < 10 ? mp + 3 : mp - 9
  const year = yoe + era * 400 + (month <= 2 ? 1 : 0)
  const h = Math.floor(rest / 3_600_000)
  rest -= h * 3_600_000
  const m = Math.floor(rest / 60_000)
  rest -= m * 60_000
  const s = Math.floor(rest / 1000)
  return `${year}-${TWO[month]}-${TWO[day]}T${TWO[h]}:${TWO[m]}:${TWO[s]}.${THREE[rest - s * 1000]}Z`
}
