// Toggl Track's detailed export: dates YYYY-MM-DD, times of day HH:MM:SS (or HH:MM), both local.
import { localInstant } from './dateTimes'
import type { TrackerRules } from './readTrackerCsv'

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/
const TIME = /^(\d{2}):(\d{2})(?::(\d{2}))?$/

export function readTogglDateTime(date: string, time: string): number | null {
  const d = DATE.exec(date)
  const t = TIME.exec(time)
  if (!d || !t) return null
  return localInstant(Number(d[1]), Number(d[2]), Number(d[3]), Number(t[1]), Number(t[2]), t[3] === undefined ? 0 : Number(t[3]))
}

export const togglRules: TrackerRules = {
  tagSeparators: /,/,
  readDateTime: readTogglDateTime,
  startError: (date, time, ms) => {
    if (date === '' || time === '') return 'Missing start date/time'
    return ms === null ? 'Invalid start date/time' : null
  },
}
