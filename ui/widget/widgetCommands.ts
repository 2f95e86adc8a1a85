// What the main window does with the widget's commands, carried out on its own timer store.
import type { ToggleOutcome } from '../core/stores/timer'
import { readTimerUpdate } from './events'

/** The part of the timer store the widget's commands use. */
export interface WidgetTimer {
  readonly isRunning: boolean
  description: string
  projectId: string | null
  tagIds: string[]
  billable: boolean
  toggle(): Promise<ToggleOutcome>
  fetchCurrent(): Promise<void>
  syncIfRunning(extra?: { startTime?: string }): Promise<void>
}

export function createWidgetCommands(timer: WidgetTimer) {
  /** Start or stop; the store drops a toggle that arrives while one is under way. */
  async function onToggle(): Promise<void> {
    try {
      await timer.toggle()
    } catch {
      // the next broadcast shows whatever the service really has
      await timer.fetchCurrent()
    }
  }

  async function onUpdate(payload: unknown): Promise<void> {
    const update = readTimerUpdate(payload)
    if (update.description !== undefined) timer.description = update.description
    if (update.projectId !== undefined) timer.projectId = update.projectId
    if (update.tagIds !== undefined) timer.tagIds = update.tagIds
    if (update.billable !== undefined) timer.billable = update.billable
    try {
      await timer.syncIfRunning(update.startTime ? { startTime: update.startTime } : {})
    } catch {
      // the widget shows no messages; the running entry keeps its last saved values
    }
  }

  return { onToggle, onUpdate }
}
