// Reading the date-times of imported rows. Texts without an offset are local time, as the service reads
// them (it is told the browser's zone); instants outside the span the service stores count as unreadable,
// so a row the service would refuse is caught here and never sent.

/** The service keeps instants from 1970 (included) to 2100 (excluded). */
const EARLIEST_MS = 0
const END_MS = Date.UTC(2100, 0, 1)

const inRange = (ms: number) => Number.isFinite(ms) && ms >= EARLIEST_MS && ms < END_MS

function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate()
}

/** A real calendar date: month 1 to 12 and a day that month has (31/04 is not one). */
export function isCalendarDate(year: number, month: number, day: number): boolean {
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month)
}

/** The instant of a local date and time of day; null when it is no real one or lies outside the stored span. */
export function localInstant(year: number, month: number, day: number, hour: number, minute: number, second = 0, ms = 0): number | null {
  if (!isCalendarDate(year, month, day) || hour > 23 || minute > 59 || second > 59) return null
  const d = new Date(2000, 0, 1, 0, 0, 0, 0)
  // setFullYear, not the constructor: the constructor reads years 0 to 99 as 1900 to 1999
  d.setFullYear(year, month - 1, day)
  d.setHours(hour, minute, second, ms)
  const t = d.getTime()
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
  if (!isCalendarDate(year, month, day) || hour > 23 || minute > 59 || second > 59) return null
  let offsetMin = 0
  if (sign) {
    const offH = Number(oh)
    const offM = om === undefined ? 0 : Number(om)
    if (offH > 23 || offM > 59) return null
    offsetMin = (sign === '-' ? -1 : 1) * (offH * 60 + offM)
  }
  const utc = new Date(0)
  utc.setUTCFullYear(year, month - 1, day)
  utc.setUTCHours(hour, minute, second, ms)
  const t = utc.getTime() - offsetMin * 60_000
  return inRange(t) ? t : null
}

/** The UTC text the two trackers' rows carry: "2024-03-04T08:00:00.000Z". */
export function utcText(ms: number): string {
  return new Date(ms).toISOString()
}
