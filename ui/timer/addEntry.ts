// The "Add entry" form's rules: the typed date, start and end (or duration) become the body of a new
// entry, or a message that names the field to fix. Only what cannot be read is refused here; whether
// the times make a valid entry (an end after the start) is the service's call, so its message is the
// one the user sees.
import { instantAt, parseDurationInput, parseTimeInput, type CalendarDate } from '../core/format'
import type { TimeEntryWrite } from '../core/records'

export interface AddEntryForm {
  /** the local date of the start, "YYYY-MM-DD" */
  date: string
  start: string
  end: string
  duration: string
  description: string
  projectId: string | null
  tagIds: string[]
  billable: boolean
}

export type AddEntryField = 'date' | 'start' | 'end' | 'duration'

export type AddEntryOutcome = { body: TimeEntryWrite } | { error: string; field: AddEntryField }

export const NO_DATE = 'Choose the date of the entry'
export const BAD_START = 'Enter the start time as HH:MM, e.g. 09:30'
export const BAD_END = 'Enter the end time as HH:MM, e.g. 17:00'
export const BAD_DURATION = 'Enter the duration as 1:30, 90m or 1h 30m'
export const NO_END = 'Enter an end time or a duration'
export const END_AND_DURATION = 'Enter either an end time or a duration, not both'

export function blankAddEntryForm(date: string): AddEntryForm {
  return { date, start: '', end: '', duration: '', description: '', projectId: null, tagIds: [], billable: true }
}

function calendarDate(text: string): CalendarDate | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim())
  if (!m) return null
  const date = { year: Number(m[1]), month: Number(m[2]), day: Number(m[3]) }
  const check = new Date(date.year, date.month - 1, date.day)
  if (check.getFullYear() !== date.year || check.getMonth() !== date.month - 1 || check.getDate() !== date.day) return null
  return date
}

export function addEntryBody(form: AddEntryForm): AddEntryOutcome {
  const date = calendarDate(form.date)
  if (!date) return { error: NO_DATE, field: 'date' }
  const start = parseTimeInput(form.start)
  if (!start) return { error: BAD_START, field: 'start' }
  const hasEnd = form.end.trim() !== ''
  const hasDuration = form.duration.trim() !== ''
  if (hasEnd && hasDuration) return { error: END_AND_DURATION, field: 'duration' }
  if (!hasEnd && !hasDuration) return { error: NO_END, field: 'end' }

  const startTime = instantAt(date, `${start}:00`)
  let endTime: string
  if (hasDuration) {
    const secs = parseDurationInput(form.duration)
    if (secs === null) return { error: BAD_DURATION, field: 'duration' }
    endTime = new Date(new Date(startTime).getTime() + secs * 1000).toISOString()
  } else {
    const end = parseTimeInput(form.end)
    if (!end) return { error: BAD_END, field: 'end' }
    // on the start's day: an entry past midnight is typed as a duration
    endTime = instantAt(date, `${end}:00`)
  }
  const description = form.description.trim()
  return {
    body: {
      description: description || null,
      projectId: form.projectId,
      tagIds: [...form.tagIds],
      billable: form.billable,
      startTime,
      endTime,
    },
  }
}
