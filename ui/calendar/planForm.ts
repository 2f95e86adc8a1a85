// The form of the dialog and the popover that plans a block or adds a time entry at a slot of the grid:
// what it starts with, and the records it sends.
import { dateKey, instantAt, timeOfDay } from '../core/format'
import type { ScheduledEntry, ScheduledEntryWrite, TimeEntryWrite } from '../core/records'
import { addDays, parts } from './dates'

/** A plan (a planned block) or a time entry: the same form, the entry has tags and billable besides. */
export type SlotKind = 'plan' | 'entry'

export interface PlanForm {
  description: string
  projectId: string | null
  /** YYYY-MM-DD */
  date: string
  /** HH:MM */
  start: string
  end: string
  /** Sent for a time entry only. */
  tagIds: string[]
  billable: boolean
}

/** What the popover reports of its form, for the preview block in the grid. */
export interface PlanPreview {
  description: string
  color: string
  start: string
  end: string
  /** A planned block, or a time entry being added. */
  planned: boolean
}

const hh = (h: number) => `${String(h).padStart(2, '0')}:00`

/** An entry's own values, or a new block at the whole `startHour` (9 when none) lasting an hour. */
export function planFormDefaults(opts: { entry?: ScheduledEntry | null; date: string; startHour?: number | null }): PlanForm {
  const { entry } = opts
  const extra = { tagIds: [], billable: true }
  if (entry) {
    return {
      description: entry.description ?? '',
      projectId: entry.projectId ?? null,
      date: dateKey(new Date(entry.startTime)),
      start: timeOfDay(entry.startTime),
      end: timeOfDay(entry.endTime),
      ...extra,
    }
  }
  const hour = Math.floor(opts.startHour ?? 9)
  return { description: '', projectId: null, date: opts.date, start: hh(hour), end: hh((hour + 1) % 24), ...extra }
}

/**
 * The planned block to send, or null while the date, start or end is empty. Times are local to the date;
 * an end earlier than the start is on the next day (23:30 to 00:15 runs past midnight).
 */
export function planWrite(form: PlanForm): ScheduledEntryWrite | null {
  if (!form.date || !form.start || !form.end) return null
  const endDate = form.end < form.start ? addDays(form.date, 1) : form.date
  return { description: form.description, projectId: form.projectId, startTime: instantAt(parts(form.date), form.start), endTime: instantAt(parts(endDate), form.end) }
}

/** The time entry to send: the plan's fields with its tags and billable. */
export function entryWrite(form: PlanForm): TimeEntryWrite | null {
  const plan = planWrite(form)
  return plan && { ...plan, tagIds: [...form.tagIds], billable: form.billable }
}
