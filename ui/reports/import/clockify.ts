// Clockify's detailed export: dates YYYY-MM-DD or D/M/YYYY in the user's order, times of day with seconds,
// in 24-hour form or with AM/PM.
import { localInstant } from './dateTimes'
import type { TrackerRules } from './readTrackerCsv'
import type { DateOrder } from './types'

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/
const SLASH_DATE = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/
const TIME = /^(\d{1,2}):(\d{2}):(\d{2})(?:\s*([AaPp][Mm]))?$/

/**
 * The order of D/M/YYYY dates in these cells: a first number above 12 can only be a day, a second one above 12
 * only a day in month-day order; when neither shows, day-month.
 */
export function detectDateOrder(cells: Iterable<string>): DateOrder {
  let secondOver12 = false
  for (const cell of cells) {
    const m = SLASH_DATE.exec(cell)
    if (!m) continue
    if (Number(m[1]) > 12) return 'dmy'
    if (Number(m[2]) > 12) secondOver12 = true
  }
  return secondOver12 ? 'mdy' : 'dmy'
}

/** Hours of a 12-hour clock: 12 AM is midnight, 12 PM noon, 1 PM 13. */
function hour24(hour: number, half: string | undefined): number {
  if (!half) return hour
  const pm = half.toLowerCase() === 'pm'
  if (pm) return hour === 12 ? 12 : hour + 12
  return hour === 12 ? 0 : hour
}

export function readClockifyDateTime(date: string, time: string, order: DateOrder): number | null {
  let year: number, month: number, day: number
  const iso = ISO_DATE.exec(date)
  const slash = iso ? null : SLASH_DATE.exec(date)
  if (iso) [year, month, day] = [Number(iso[1]), Number(iso[2]), Number(iso[3])]
  else if (slash) {
    const [a, b] = [Number(slash[1]), Number(slash[2])]
    ;[day, month] = order === 'dmy' ? [a, b] : [b, a]
    year = Number(slash[3])
  } else return null
  const t = TIME.exec(time)
  if (!t) return null
  return localInstant(year, month, day, hour24(Number(t[1]), t[4]), Number(t[2]), Number(t[3]))
}

export function clockifyRules(order: DateOrder): TrackerRules {
  return {
    tagSeparators: /[,;]/,
    readDateTime: (date, time) => readClockifyDateTime(date, time, order),
    startError: (_date, _time, ms) => (ms === null ? 'Missing or invalid start date/time' : null),
  }
}
