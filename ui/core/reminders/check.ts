// The once-a-minute decision whether to remind: idle for too long, or a timer still running at the end
// of the workday. Pure, so the clock and the timer's state come in as arguments.
import { parseClockTime, type NotificationSettings } from './settings'

export interface CheckState {
  /** When a timer last ran (or the window started), in milliseconds. */
  lastActivity: number
  /** Today's end-of-workday moment has been dealt with. */
  workdayHandled: boolean
}

export interface Reminder {
  title: string
  body: string
}

/** The end-of-workday reminder may fire this long after its time: the check runs once a minute. */
export const WORKDAY_WINDOW_MS = 120_000

export function checkReminders(
  settings: NotificationSettings,
  state: CheckState,
  running: boolean,
  now: Date,
): { state: CheckState; reminders: Reminder[] } {
  if (!settings.enabled) return { state, reminders: [] }
  const reminders: Reminder[] = []
  const next = { ...state }
  const nowMs = now.getTime()

  if (!running && settings.idleThreshold > 0) {
    if (nowMs - next.lastActivity >= settings.idleThreshold * 60_000) {
      reminders.push({ title: 'Timer idle', body: `You haven't tracked time in ${settings.idleThreshold} minutes.` })
      next.lastActivity = nowMs
    }
  } else {
    next.lastActivity = nowMs
  }

  const end = parseClockTime(settings.endOfWorkday)
  if (end) {
    const mark = new Date(now.getFullYear(), now.getMonth(), now.getDate(), end.hours, end.minutes).getTime()
    const d = nowMs - mark
    if (d >= 0 && d < WORKDAY_WINDOW_MS && !next.workdayHandled) {
      if (running) reminders.push({ title: 'End of workday', body: "Your workday is over. Don't forget to stop your timer!" })
      next.workdayHandled = true
    } else if (d < 0) {
      next.workdayHandled = false
    }
  }
  return { state: next, reminders }
}
