// How the widget takes in the main window's broadcasts. After a local edit the fields stay as the
// user left them for a short while, so a broadcast sent before the edit reached the main window
// cannot undo it; a start or stop ends that pause at once, since the fields then belong to another entry.
import { reactive } from 'vue'
import { timeOfDay } from '../core/format'
import type { TimerState } from './events'

export const QUIET_MS = 500

export interface WidgetFields {
  running: boolean
  timeText: string
  description: string
  projectId: string | null
  tagIds: string[]
  billable: boolean
  /** The running entry's start, ISO text; empty when unknown. */
  startInstant: string
  /** The text of the start-time field (HH:MM). */
  startField: string
  /** Time (ms) before which incoming state leaves the editable fields alone. */
  quietUntil: number
}

export function initialFields(): WidgetFields {
  return {
    running: false,
    timeText: '00:00:00',
    description: '',
    projectId: null,
    tagIds: [],
    billable: true,
    startInstant: '',
    startField: '',
    quietUntil: 0,
  }
}

export interface FieldFocus {
  description: boolean
  start: boolean
}

export function quietAfterEdit(now: number): number {
  return now + QUIET_MS
}

/** The fields after a "timer:state" broadcast arrives at `now`. */
export function applyTimerState(fields: WidgetFields, state: TimerState, now: number, focus: FieldFocus): WidgetFields {
  const next: WidgetFields = { ...fields, running: state.isRunning, timeText: state.formattedTime }
  if (state.isRunning !== fields.running) next.quietUntil = 0
  if (now < next.quietUntil) return next
  next.projectId = state.projectId
  next.tagIds = [...state.tagIds]
  next.billable = state.billable
  if (!focus.description) next.description = state.description
  if (!focus.start) {
    next.startInstant = state.startTime ?? ''
    if (next.startInstant) next.startField = timeOfDay(next.startInstant)
  }
  return next
}

/** The widget's fields together with the clock the quiet period is measured on. */
export function createWidgetFields(clock: () => number = Date.now) {
  const fields: WidgetFields = reactive(initialFields())
  return {
    fields,
    /** A local edit: broadcasts leave the editable fields alone for the next half second. */
    markEdit: () => {
      fields.quietUntil = quietAfterEdit(clock())
    },
    receive: (state: TimerState, focus: FieldFocus) => {
      Object.assign(fields, applyTimerState(fields, state, clock(), focus))
    },
  }
}
