// The reminder settings of this device ("orvella-notification-settings") and how stored text is read.

export const NOTIFICATION_SETTINGS_KEY = 'orvella-notification-settings'

export interface NotificationSettings {
  enabled: boolean
  /** Minutes without a running timer before the idle reminder; 0 switches it off. */
  idleThreshold: number
  /** Local clock time "HH:MM" of the end-of-workday reminder; empty switches it off. */
  endOfWorkday: string
}

export const DEFAULT_NOTIFICATION_SETTINGS: Readonly<NotificationSettings> = Object.freeze({
  enabled: false,
  idleThreshold: 30,
  endOfWorkday: '18:00',
})

export const IDLE_MIN = 5
export const IDLE_MAX = 120

/** A threshold typed into the field, as stored: whole minutes within 5 to 120; null when it is no number. */
export function clampIdleThreshold(minutes: number): number | null {
  if (!Number.isFinite(minutes)) return null
  return Math.min(IDLE_MAX, Math.max(IDLE_MIN, Math.round(minutes)))
}

/** Hours and minutes of an "HH:MM" text; null for empty or malformed text. */
export function parseClockTime(text: string): { hours: number; minutes: number } | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim())
  if (!m) return null
  const hours = Number(m[1])
  const minutes = Number(m[2])
  return hours < 24 && minutes < 60 ? { hours, minutes } : null
}

/** Stored JSON merged over the defaults; a field of the wrong kind keeps its default. */
export function readNotificationSettings(raw: string | null): NotificationSettings {
  let stored: unknown
  try {
    stored = raw ? JSON.parse(raw) : null
  } catch {
    stored = null
  }
  const s = stored && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {}
  const out: NotificationSettings = { ...DEFAULT_NOTIFICATION_SETTINGS }
  if (typeof s.enabled === 'boolean') out.enabled = s.enabled
  if (typeof s.idleThreshold === 'number' && Number.isFinite(s.idleThreshold))
    out.idleThreshold = Math.min(IDLE_MAX, Math.max(0, Math.round(s.idleThreshold)))
  if (typeof s.endOfWorkday === 'string' && (s.endOfWorkday === '' || parseClockTime(s.endOfWorkday)))
    out.endOfWorkday = s.endOfWorkday
  return out
}
