import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { TimeEntry } from '../records'
import { useTimerStore } from '../stores/timer'
import { NOTIFICATION_SETTINGS_KEY } from './settings'
import { useNotificationSettingsStore } from './store'

let shown: string[]
let stored: Record<string, string>
let answer: 'granted' | 'denied'

class FakeNotification {
  static permission: string = 'default'
  static requestPermission = vi.fn(async () => (FakeNotification.permission = answer))
  constructor(title: string, opts: { body: string }) {
    shown.push(`${title}: ${opts.body}`)
  }
}

beforeEach(() => {
  setActivePinia(createPinia())
  shown = []
  stored = {}
  answer = 'granted'
  FakeNotification.permission = 'default'
  FakeNotification.requestPermission.mockClear()
  vi.stubGlobal('window', { Notification: FakeNotification })
  vi.stubGlobal('Notification', FakeNotification)
  vi.stubGlobal('localStorage', { getItem: (k: string) => stored[k] ?? null, setItem: (k: string, v: string) => (stored[k] = v) })
  vi.useFakeTimers()
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

const entry = (start: Date): TimeEntry => ({ id: 'e1', startTime: start.toISOString(), endTime: null, duration: null, description: 'Work' }) as unknown as TimeEntry

describe('reminder store', () => {
  it('switching on asks for permission; refused leaves everything off and unsaved', async () => {
    answer = 'denied'
    const s = useNotificationSettingsStore()
    await s.toggleEnabled()
    expect(FakeNotification.requestPermission).toHaveBeenCalledOnce()
    expect(s.permission).toBe('denied')
    expect(s.settings.enabled).toBe(false)
    expect(stored[NOTIFICATION_SETTINGS_KEY]).toBeUndefined()
  })

  it('the one-minute interval passes the running timer, so the end of workday reaches a timer running since before the window', async () => {
    // the running timer's own whole-minute calls fall at :20 past each minute, after the interval's
    vi.setSystemTime(new Date(2026, 2, 11, 17, 58, 40))
    const s = useNotificationSettingsStore()
    await s.toggleEnabled()
    const timer = useTimerStore()
    timer.current = entry(new Date(2026, 2, 11, 9, 0, 20))
    vi.advanceTimersByTime(3 * 60_000)
    expect(shown).toEqual(["End of workday: Your workday is over. Don't forget to stop your timer!"])
  })

  it('an idle window is reminded every threshold, counted from the start', async () => {
    vi.setSystemTime(new Date(2026, 2, 11, 9, 0, 0))
    stored[NOTIFICATION_SETTINGS_KEY] = JSON.stringify({ enabled: true, idleThreshold: 30, endOfWorkday: '' })
    FakeNotification.permission = 'granted'
    useNotificationSettingsStore()
    vi.advanceTimersByTime(29 * 60_000)
    expect(shown).toEqual([])
    vi.advanceTimersByTime(31 * 60_000)
    expect(shown).toEqual(["Timer idle: You haven't tracked time in 30 minutes.", "Timer idle: You haven't tracked time in 30 minutes."])
  })

  it('thresholds are clamped and saved at once; switching off stops the interval', async () => {
    vi.setSystemTime(new Date(2026, 2, 11, 9, 0, 0))
    const s = useNotificationSettingsStore()
    await s.toggleEnabled()
    s.updateIdleThreshold(3)
    expect(JSON.parse(stored[NOTIFICATION_SETTINGS_KEY])).toEqual({ enabled: true, idleThreshold: 5, endOfWorkday: '18:00' })
    s.updateIdleThreshold(500)
    expect(s.settings.idleThreshold).toBe(120)
    await s.toggleEnabled()
    vi.advanceTimersByTime(300 * 60_000)
    expect(shown).toEqual([])
    expect((JSON.parse(stored[NOTIFICATION_SETTINGS_KEY]) as { enabled: boolean }).enabled).toBe(false)
  })
})
