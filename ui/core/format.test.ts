import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  formatDuration, formatEarnings, formatHms, formatMoney, isLightColor, parseDurationInput, parseTimeInput,
  runningSecondsOf, runningSecondsOnDateOf, dateKey, formatBillable, instantAt,
} from './format'
import type { TimeEntry } from './records'

describe('formatHms', () => {
  it.each([
    [0, '0m'], [59, '59s'], [60, '1m'], [3600, '1h 0m'], [3605, '1h 5s'], [3661, '1h 1m 1s'],
    [3725, '1h 2m 5s'], [7260, '2h 1m'], [360000, '100h 0m'],
  ])('%i → %s', (s, text) => expect(formatHms(s)).toBe(text))
})

describe('formatDuration', () => {
  it.each([[0, '00:00:00'], [59, '00:00:59'], [3725, '01:02:05'], [360000, '100:00:00']])('%i → %s', (s, t) =>
    expect(formatDuration(s)).toBe(t),
  )
})

describe('formatBillable', () => {
  it('names billable time and nothing for none', () => {
    expect(formatBillable(3600)).toBe('1h 0m billable')
    expect(formatBillable(0)).toBeUndefined()
  })
})

describe('parseTimeInput', () => {
  it.each([
    ['930', '09:30'], ['9:30', '09:30'], ['1230', '12:30'], ['12:5', '01:25'], ['0000', '00:00'],
    ['2359', '23:59'], ['2400', null], ['24:00', null], ['960', null], ['ab', null], ['', null],
    ['7:05', '07:05'], ['12345', null], ['1:3', null],
  ])('%s → %s', (text, result) => expect(parseTimeInput(text)).toBe(result))
})

describe('parseDurationInput', () => {
  it.each([
    // clock and digit texts
    ['1:30', 5400], ['1:30:15', 5415], ['130', 90], ['90', null], ['0', 0], ['1234567', null],
    ['013000', 5400], ['1:60', null], ['', null], ['10:00:00', 36000], [' 1:30 ', 5400], ['1:30:60', null],
    ['2', 2], ['1.30.00', 5400], ['123:00', 4980],
    // texts with units
    ['2h', 7200], ['1h 30m', 5400], ['1h30m', 5400], ['90m', 5400], ['45s', 45], ['1.5h', 5400], ['0.5h', 1800],
    ['2 h', 7200], ['1H 5M', 3900], ['1h 2m 3s', 3723], ['1h5s', 3605], ['1,5h', 5400], ['.5h', 1800],
    ['1 hr 30 min', 5400], ['2 hours', 7200], ['1 minute', 60], ['10 secs', 10], ['100h', 360000],
    ['0h', 0], ['1.0001s', 1], ['0.01h', 36],
    // texts with letters that are not durations
    ['2x', null], ['abc', null], ['1h 2h', null], ['-1h', null], ['1.5.2h', null], ['h', null], ['1h m', null],
    ['30m 1h', null], ['1h 30', null], ['1:30h', null], ['1ms', null], ['1d', null], ['1h, 30m', null], ['1.h', null],
  ])('%j → %s', (text, result) => expect(parseDurationInput(text)).toBe(result))
})

describe('isLightColor', () => {
  it.each([['#ffffff', true], ['#10b981', false], ['#000000', false], ['#f59e0b', true], ['#84cc16', true], ['#3b82f6', false]])(
    '%s → %s',
    (c, light) => expect(isLightColor(c)).toBe(light),
  )
})

describe('formatMoney and formatEarnings', () => {
  const nb = (s: string) => s.replace(/\s/g, ' ')
  it('uses the currency locale and drops zero fractions', () => {
    expect(nb(formatMoney(150000, 'CZK'))).toBe('1 500 Kč')
    expect(formatMoney(1999, 'USD')).toBe('$19.99')
    expect(nb(formatMoney(1050, 'EUR'))).toBe('10,5 €')
  })
  it('joins positive totals and falls back to zero crowns', () => {
    expect(nb(formatEarnings([{ currency: 'EUR', total: 0 }, { currency: 'USD', total: 0 }]))).toBe('0 Kč')
    expect(nb(formatEarnings(undefined))).toBe('0 Kč')
    expect(nb(formatEarnings([{ currency: 'CZK', total: 10000 }, { currency: 'USD', total: 0 }, { currency: 'EUR', total: 500 }]))).toBe(
      '100 Kč + 5 €',
    )
  })
})

describe('running seconds', () => {
  afterEach(() => vi.useRealTimers())
  const entry = (start: Date, extra: Partial<TimeEntry> = {}): TimeEntry => ({
    id: 'e', workspaceId: 'w1', description: null, projectId: 'p1', startTime: start.toISOString(), endTime: null,
    timeEntryTags: [{ tag: { id: 't1', name: 'x', color: '#000000' } }], ...extra,
  })

  it('counts nothing towards a day that began after the timer started', () => {
    const start = new Date(2025, 5, 10, 23, 30)
    const elapsed = 45 * 60 // it is 00:15 on the next day
    const e = entry(start)
    expect(runningSecondsOf(e, elapsed, 'daily')).toBe(0)
    expect(runningSecondsOnDateOf(e, elapsed, dateKey(new Date(2025, 5, 11)))).toBe(0)
    expect(runningSecondsOnDateOf(e, elapsed, dateKey(start))).toBe(elapsed)
  })

  it('counts a timer of this week, month and day and applies the scope filter', () => {
    const start = new Date(2025, 5, 11, 9, 0) // a Wednesday
    const e = entry(start)
    expect(runningSecondsOf(e, 600, 'daily')).toBe(600)
    expect(runningSecondsOf(e, 600, 'weekly')).toBe(600)
    expect(runningSecondsOf(e, 600, 'monthly')).toBe(600)
    expect(runningSecondsOf(e, 600, 'daily', { workspaceId: 'w2' })).toBe(0)
    expect(runningSecondsOf(e, 600, 'daily', { projectId: 'p1', tagId: 't1', billable: true })).toBe(600)
    expect(runningSecondsOf(e, 600, 'daily', { tagId: 't2' })).toBe(0)
    expect(runningSecondsOf(entry(start, { billable: false }), 600, 'daily', { billable: true })).toBe(0)
    expect(runningSecondsOf(null, 600, 'daily')).toBe(0)
  })

  it('starts the week on Monday, so a Sunday-night timer does not count into Monday’s week', () => {
    const sunday = new Date(2025, 5, 15, 23, 0)
    expect(runningSecondsOf(entry(sunday), 2 * 3600, 'weekly')).toBe(0)
    expect(runningSecondsOf(entry(sunday), 1800, 'weekly')).toBe(1800)
  })

  it('builds local instants from a date and a clock time', () => {
    const iso = instantAt({ year: 2025, month: 2, day: 3 }, '10:00:20')
    const d = new Date(iso)
    expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds()]).toEqual([
      2025, 1, 3, 10, 0, 20, 0,
    ])
  })
})
