// What the main window does with the widget's commands, carried out on its own timer store.
import type { TimeEntry, TimeEntryWrite } from '../core/records'
import { readTimerUpdate } from './events'

/** The part of the timer store the widget's commands use. */
export interface WidgetTimer {
  readonly isRunning: boolean
  description: string
  projectId: string | null
  tagIds: string[]
  billable: boolean
  start(body?: TimeEntryWrite): Promise<TimeEntry>
  stop(): Promise<TimeEntry>
  fetchCurrent(): Promise<void>
  updateCurrent(body: TimeEntryWrite): Promise<TimeEntry | null>
}

export function createWidgetCommands(timer: WidgetTimer) {
  let busy = false

  /** Start or stop; a toggle that arrives while one is under way is dropped. */
  async function onToggle(): Promise<void> {
    if (busy) return
    busy = true
    try {
      if (timer.isRunning) await timer.stop()
      else
        await timer.start({
          description: timer.description,
          projectId: timer.projectId,
          tagIds: [...timer.tagIds],
          billable: timer.billable,
        })
    } catch {
      // the next broadcast shows whatever the service really has
      await timer.fetchCurrent()
    } finally {
      busy = false
    }
  }

  async function onUpdate(payload: unknown): Promise<void> {
    const update = readTimerUpdate(payload)
    if (update.description !== undefined) timer.description = update.description
    if (update.projectId !== undefined) timer.projectId = update.projectId
    if (update.tagIds !== undefined) timer.tagIds = update.tagIds
    if (update.billable !== undefined) timer.billable = update.billable
    if (!timer.isRunning) return
    const body: TimeEntryWrite = {
      description: timer.description,
      projectId: timer.projectId,
      tagIds: [...timer.tagIds],
      billable: timer.billable,
    }
    if (update.startTime) body.startTime = update.startTime
    try {
      await timer.updateCurrent(body)
    } catch {
      // the widget shows no messages; the running entry keeps its last saved values
    }
  }

  return { onToggle, onUpdate, isBusy: () => busy }
}
