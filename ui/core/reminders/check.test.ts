import { describe, expect, it } from 'vitest'
import { checkReminders, type CheckState } from './check'
import { clampIdleThreshold, readNotificationSettings, type NotificationSettings } from './settings'

const on = (over: Partial<NotificationSettings> = {}): NotificationSettings => ({ enabled: true, idleThreshold: 30, endOfWorkday: '18:00', ...over })
const at = (hhmm: string, day = 11) => {
  const [h, m] = hhmm.split(':').map(Number)
  return new Date(2026, 2, day, h, m)
}

/** Runs the check once a minute from `from` to `to` (inclusive) and names each reminder with its clock time. */
function minuteByMinute(settings: NotificationSettings, from: Date, to: Date, running: (t: Date) => boolean, start?: Partial<CheckState>) {
  let state: CheckState = { lastActivity: from.getTime(), workdayHandled: false, ...start }
  const seen: string[] = []
  for (let t = from.getTime(); t <= to.getTime(); t += 60_000) {
    const now = new Date(t)
    const r = checkReminders(settings, state, running(now), now)
    state = r.state
    for (const n of r.reminders) seen.push(`${String(now.getHours()).padStart(2, '0')}:${String(now.getMinutes()).padStart(2, '0')} ${n.title}`)
  }
  return { seen, state }
}

describe('reminder check', () => {
  it.each([
    { name: 'idle repeats every threshold', settings: on({ endOfWorkday: '' }), from: '09:00', to: '10:30', running: () => false, want: ['09:30 Timer idle', '10:00 Timer idle', '10:30 Timer idle'] },
    { name: 'a running timer keeps idle quiet', settings: on({ endOfWorkday: '' }), from: '09:00', to: '10:30', running: () => true, want: [] },
    {
      name: 'idle counts from the stop of the timer',
      settings: on({ idleThreshold: 15, endOfWorkday: '' }),
      from: '09:00',
      to: '09:50',
      running: (t: Date) => t.getHours() === 9 && t.getMinutes() < 20,
      want: ['09:34 Timer idle', '09:49 Timer idle'],
    },
    { name: 'threshold 0 switches idle off', settings: on({ idleThreshold: 0, endOfWorkday: '' }), from: '09:00', to: '12:00', running: () => false, want: [] },
    { name: 'off means nothing at all', settings: on({ enabled: false }), from: '17:00', to: '18:30', running: () => true, want: [] },
    { name: 'end of workday once while a timer runs', settings: on(), from: '17:55', to: '18:10', running: () => true, want: ['18:00 End of workday'] },
    { name: 'end of workday says nothing when idle', settings: on({ idleThreshold: 0 }), from: '17:55', to: '18:10', running: () => false, want: [] },
    { name: 'empty end of workday is off', settings: on({ endOfWorkday: '' }), from: '17:55', to: '18:10', running: () => true, want: [] },
    { name: 'opened after the window: nothing', settings: on(), from: '18:05', to: '18:30', running: () => true, want: [] },
    // the moment is handled by whichever check meets it first, which is why every caller must tell the truth
    { name: 'a timer started after the time hears nothing', settings: on({ idleThreshold: 0 }), from: '17:59', to: '18:05', running: (t: Date) => t.getMinutes() >= 1 && t.getHours() === 18, want: [] },
  ])('$name', ({ settings, from, to, running, want }) => {
    expect(minuteByMinute(settings, at(from), at(to), running).seen).toEqual(want)
  })

  it('the window edge: 0 s and 119 s after the time fire, 120 s does not', () => {
    for (const [offsetS, fires] of [[0, true], [119, true], [120, false], [-1, false]] as const) {
      const now = new Date(at('18:00').getTime() + offsetS * 1000)
      const r = checkReminders(on(), { lastActivity: now.getTime(), workdayHandled: false }, true, now)
      expect(r.reminders.length === 1, `${offsetS}s`).toBe(fires)
    }
  })

  it("the day's mark clears before the next day's time, so the next day reminds again", () => {
    const day1 = minuteByMinute(on(), at('17:58', 11), at('18:03', 11), () => true)
    expect(day1.state.workdayHandled).toBe(true)
    // the window stays open overnight
    const day2 = minuteByMinute(on(), at('17:58', 12), at('18:03', 12), () => true, { workdayHandled: true })
    expect(day2.seen).toEqual(['18:00 End of workday'])
  })

  it('the mark holds between the time and midnight', () => {
    const late = minuteByMinute(on(), at('18:00'), at('23:59'), () => true)
    expect(late.seen).toEqual(['18:00 End of workday'])
    expect(late.state.workdayHandled).toBe(true)
  })
})

describe('reminder settings', () => {
  it.each([
    [3, 5],
    [5, 5],
    [37, 37],
    [7.6, 8],
    [120, 120],
    [500, 120],
    [-10, 5],
    [Number.NaN, null],
  ])('idle threshold %s is stored as %s', (typed, stored) => {
    expect(clampIdleThreshold(typed)).toBe(stored)
  })

  it.each([
    ['nothing stored', null, { enabled: false, idleThreshold: 30, endOfWorkday: '18:00' }],
    ['not JSON', '{oops', { enabled: false, idleThreshold: 30, endOfWorkday: '18:00' }],
    ['a list', '[1,2]', { enabled: false, idleThreshold: 30, endOfWorkday: '18:00' }],
    ['partial', '{"enabled":true}', { enabled: true, idleThreshold: 30, endOfWorkday: '18:00' }],
    ['all fields', '{"enabled":true,"idleThreshold":45,"endOfWorkday":""}', { enabled: true, idleThreshold: 45, endOfWorkday: '' }],
    ['wrong kinds', '{"enabled":"yes","idleThreshold":"45","endOfWorkday":"late"}', { enabled: false, idleThreshold: 30, endOfWorkday: '18:00' }],
    ['out of range', '{"idleThreshold":9999,"endOfWorkday":"25:00"}', { enabled: false, idleThreshold: 120, endOfWorkday: '18:00' }],
  ])('%s', (_name, raw, want) => {
    expect(readNotificationSettings(raw)).toEqual(want)
  })
})
