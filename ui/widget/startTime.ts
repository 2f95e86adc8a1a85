// Committing the start-time field of the widget: a clock time on the running entry's own start day.
import { instantAt, localCalendarDate, parseTimeInput, timeOfDay } from '../core/format'

/** What the field shows afterwards and, when the edit stands, the new start to send. */
export interface StartCommit {
  field: string
  startTime?: string
}

export function commitStartTime(fieldText: string, startInstant: string, now: Date = new Date()): StartCommit | null {
  if (!startInstant || Number.isNaN(Date.parse(startInstant))) return null
  const restore = { field: timeOfDay(startInstant) }
  const parsed = parseTimeInput(fieldText)
  if (!parsed) return restore
  const start = instantAt(localCalendarDate(startInstant), `${parsed}:00`)
  if (new Date(start).getTime() >= now.getTime()) return restore
  return { field: parsed, startTime: start }
}
