// How a start or stop is reported, the same wherever it was asked for (timer bar, header, shortcuts).
import { errorText } from './api/client'
import type { TimeEntry } from './records'
import { isTimerAlreadyRunning, type ToggleOutcome } from './stores/timer'
import { pushWarnings, type Notifier } from './toast'

export function reportStopped(notify: Notifier, entry: TimeEntry): void {
  notify('Timer stopped', 'primary')
  pushWarnings(notify, entry.pushResults)
}

/** A start that found a timer running elsewhere is a warning (the store shows that timer now). */
export function reportTimerFailure(notify: Notifier, e: unknown, title: string): void {
  if (isTimerAlreadyRunning(e)) notify('A timer is already running', 'warning', 'It was started on another device — showing it here.')
  else notify(title, 'error', errorText(e))
}

export interface ToggleReport {
  /** title of the error toast */
  failure: string
  /** also say "Timer started" (where the timer bar may not be in view) */
  announceStart?: boolean
}

export async function toggleAndReport(timer: { toggle(): Promise<ToggleOutcome> }, notify: Notifier, report: ToggleReport): Promise<ToggleOutcome> {
  try {
    const outcome = await timer.toggle()
    if (outcome?.action === 'stopped') reportStopped(notify, outcome.entry)
    else if (outcome?.action === 'started' && report.announceStart) notify('Timer started', 'primary')
    return outcome
  } catch (e) {
    reportTimerFailure(notify, e, report.failure)
    return null
  }
}
