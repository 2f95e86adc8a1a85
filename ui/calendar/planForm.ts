// The plan form of the dialog and the popover: what it starts with, and the record it sends.
import { dateKey, instantAt, timeOfDay } from '../core/format'
import type { ScheduledEntry, ScheduledEntryWrite } from '../core/records'
import { parts } from './dates'

export interface PlanForm {
  description: string
  projectId: string | null
  /** YYYY-MM-DD */
  date: string
  /** HH:MM */
  start: string
  end: string
}

/** What the popover reports of its form, for the preview block in the grid. */
export interface PlanPreview {
  description: string
  color: string
  start: string
  end: string
}

const hh = (h: number) => `${String(h).padStart(2, '0')}:00`

/** An entry's own values, or a new block at the whole `startHour` (9 when none) lasting an hour, ending by 23:00. */
export function planFormDefaults(opts: { entry?: ScheduledEntry | null; date: string; startHour?: number | null }): PlanForm {
  const { entry } = opts
  if (entry) {
    return {
      description: entry.description ?? '',
      projectId: entry.projectId ?? null,
      date: dateKey(new Date(entry.startTime)),
      start: timeOfDay(entry.startTime),
      end: timeOfDay(entry.endTime),
    }
  }
  const hour = Math.floor(opts.startHour ?? 9)
  return { description: '', projectId: null, date: opts.date, start: hh(hour), end: hh(Math.min(hour + 1, 23)) }
}

/** The record to send, or null while the date, start or end is empty. Times are local to the date. */
export function planWrite(form: PlanForm): ScheduledEntryWrite | null {
  if (!form.date || !form.start || !form.end) return null
  const day = parts(form.date)
  return { description: form.description, projectId: form.projectId, startTime: instantAt(day, form.start), endTime: instantAt(day, form.end) }
}
