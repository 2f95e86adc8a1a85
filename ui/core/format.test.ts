import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  formatDuration, formatEarnings, formatHms, formatMoney, isLightColor, parseDurationInput, parseTimeInput,
  runningSecondsOf, runningSecondsOnDateOf, dateKey, formatBillable, instantAt, formatTime, formatHour, formatDayMonth,
  formatDateRange, firstDayOfWeek, startOfLocalWeek, weekdayNames, plural, uses12HourClock,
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
    // as a 12-hour locale shows them
    ['9:30 AM', '09:30'], ['9:30 PM', '21:30'], ['12:00 AM', '00:00'], ['12:15 pm', '12:15'], ['9pm', '21:00'],
    ['930a.m.', '09:30'], ['11:05\u202fPM', '23:05'], ['0930 pm', '21:30'], ['13:00 PM', null], ['0:30 am', null],
    ['pm', null], ['9:75 pm', null], ['9 xm', null],
  ])('%s → %s', (text, result) => expect(parseTimeInput(text)).toBe(result))

  it('reads back every time formatTime writes, in either clock', () => {
    for (const locale of ['en-US', 'en-GB', 'cs-CZ']) {
      for (const [h, m] of [[0, 0], [0, 30], [9, 5], [12, 0], [12, 59], [13, 1], [23, 59]]) {
        const text = formatTime(new Date(2026, 2, 9, h, m), locale)
        expect(parseTimeInput(text), `${locale} ${text}`).toBe(`${String(h).padStart(2, '0')}:${String(m).padStart(2, '0')}`)
      }
    }
  })
})

// Intl sets times and ranges apart with narrow spaces; the tables use plain ones.
const plain = (text: string) => text.replace(/[\u2009\u202f]/g, ' ')

describe('the locale decides the clock, the date order and the week start', () => {
  // 9 March 2026, 14:05 local (Prague in this suite's zone)
  const at = new Date(2026, 2, 9, 14, 5)
  it.each([
    ['en-US', true, '2:05 PM', '9 AM', 'Mar 9', 0, 'Sun'],
    ['en-GB', false, '14:05', '09:00', '9 Mar', 1, 'Mon'],
    ['cs-CZ', false, '14:05', '09:00', '9. 3.', 1, 'po'],
    ['de-DE', false, '14:05', '09:00', '9. März', 1, 'Mo'],
    ['ar-EG', true, null, null, null, 6, null], // weeks start on Saturday
  ] as const)('%s', (locale, twelve, time, hour, dayMonth, first, firstName) => {
    expect(uses12HourClock(locale)).toBe(twelve)
    if (time) expect(plain(formatTime(at, locale))).toBe(time)
    if (hour) expect(plain(formatHour(9, locale))).toBe(hour)
    if (dayMonth) expect(formatDayMonth(at, locale)).toBe(dayMonth)
    expect(firstDayOfWeek(locale)).toBe(first)
    if (firstName) expect(weekdayNames(first, locale)[0]).toBe(firstName)
  })

  it('a locale without week data starts on Monday', () => {
    expect(firstDayOfWeek('xx')).toBe(1)
    expect(firstDayOfWeek('not a locale!')).toBe(1)
  })

  it('a range names what differs once', () => {
    expect(plain(formatDateRange(new Date(2026, 2, 9), new Date(2026, 2, 15), 'en-US'))).toBe('Mar 9 – 15, 2026')
    expect(plain(formatDateRange(new Date(2026, 2, 9), new Date(2026, 2, 15), 'en-GB'))).toBe('9 – 15 Mar 2026')
  })

  it.each([
    [1, '2026-03-09'], // Monday
    [0, '2026-03-15'], // Sunday
    [6, '2026-03-14'], // Saturday
  ])('the week holding Sunday 15 March, starting on day %i, begins %s', (first, start) => {
    expect(dateKey(startOfLocalWeek(new Date(2026, 2, 15, 10), first))).toBe(start)
  })
})

describe('plural', () => {
  it.each([
    [1, 'member', undefined, '1 member'], [0, 'member', undefined, '0 members'], [2, 'member', undefined, '2 members'],
    [1, 'entry', undefined, '1 entry'], [5, 'entry', undefined, '5 entries'], [2, 'day', undefined, '2 days'],
    [1, 'person', 'people', '1 person'], [3, 'person', 'people', '3 people'], [1.5, 'hour', undefined, '1.5 hours'],
  ])('%d %s', (n, word, many, text) => expect(plural(n, word, many)).toBe(text))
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
