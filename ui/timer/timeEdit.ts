// Rules of the entry row's duration, time and date editors. Each returns the new instants to save,
// or an error message, or null when there is nothing to do (the text is simply restored).
import { instantAt, localCalendarDate, parseDurationInput, parseTimeInput, timeOfDay, type CalendarDate } from '../core/format'

export const FUTURE_START = "Start time can't be in the future"
export const END_BEFORE_START = 'End time must be after the start time'
export const START_AFTER_END = 'Start time must be before the end time'

export type EditOutcome = { save: { startTime: string; endTime: string | null } } | { error: string } | null

const secondsOf = (iso: string) => new Date(iso).getSeconds()
const clockWithSeconds = (hhmm: string, secs: number) => `${hhmm}:${String(secs).padStart(2, '0')}`

export function durationEdit(text: string, startTime: string, duration: number | undefined | null): EditOutcome | 'normalise' {
  const secs = parseDurationInput(text)
  if (secs === null || secs === 0) return null
  if (secs === (duration ?? 0)) return 'normalise'
  const end = new Date(new Date(startTime).getTime() + secs * 1000).toISOString()
  return { save: { startTime, endTime: end } }
}

export function timeEdit(
  side: 'start' | 'end',
  text: string,
  startTime: string,
  endTime: string | null,
  now = new Date(),
): EditOutcome {
  const parsed = parseTimeInput(text)
  const current = side === 'start' ? startTime : endTime
  if (!parsed || !current || parsed === timeOfDay(current)) return null
  const changed = instantAt(localCalendarDate(current), clockWithSeconds(parsed, 0))
  const start = side === 'start' ? changed : startTime
  const end = side === 'end' ? changed : endTime
  if (side === 'start' && new Date(start) > now) return { error: FUTURE_START }
  if (end && new Date(end) <= new Date(start)) return { error: side === 'start' ? START_AFTER_END : END_BEFORE_START }
  return { save: { startTime: start, endTime: end } }
}

export function dateEdit(
  side: 'start' | 'end',
  date: CalendarDate,
  startTime: string,
  endTime: string | null,
  now = new Date(),
): EditOutcome {
  const current = side === 'start' ? startTime : endTime
  if (!current) return null
  const old = localCalendarDate(current)
  if (old.year === date.year && old.month === date.month && old.day === date.day) return null
  const d = new Date(current)
  const changed = instantAt(date, clockWithSeconds(timeOfDay(d), secondsOf(current)))
  const start = side === 'start' ? changed : startTime
  const end = side === 'end' ? changed : endTime
  if (side === 'start' && new Date(start) > now) return { error: FUTURE_START }
  if (end && new Date(end) <= new Date(start)) return { error: side === 'start' ? START_AFTER_END : END_BEFORE_START }
  return { save: { startTime: start, endTime: end } }
}

/** The running timer's start moved to a typed clock time on the same local date. */
export function startTimeEdit(text: string, startTime: string, now = new Date()): { startTime: string } | { error: string } | null {
  const parsed = parseTimeInput(text)
  if (!parsed) return null
  const next = instantAt(localCalendarDate(startTime), `${parsed}:00`)
  if (new Date(next) >= now) return { error: FUTURE_START }
  return { startTime: next }
}

/** Longer than this, an entry is more likely a slip of the date than work done. */
export const LONG_ENTRY_SECONDS = 24 * 3600

/** "25 h 47 min", "48 h", whole minutes. */
export function hoursAndMinutes(seconds: number): string {
  const minutes = Math.floor(Math.max(0, seconds) / 60)
  const h = Math.floor(minutes / 60)
  const m = minutes % 60
  return m ? `${h} h ${m} min` : `${h} h`
}

/**
 * The question to ask before a new start date is saved: a moved start that stretches a stopped entry
 * beyond a day usually means the wrong day was picked. Null when the outcome may be saved as it is.
 */
export function longEntryQuestion(side: 'start' | 'end', outcome: EditOutcome): string | null {
  if (side !== 'start' || !outcome || !('save' in outcome) || !outcome.save.endTime) return null
  const seconds = (new Date(outcome.save.endTime).getTime() - new Date(outcome.save.startTime).getTime()) / 1000
  if (seconds <= LONG_ENTRY_SECONDS) return null
  return `This entry will last ${hoursAndMinutes(seconds)} — keep?`
}
