import { describe, expect, it } from 'vitest'
import { detectDateOrder, readClockifyDateTime } from './clockify'
import { readIsoDateTime, utcText } from './dateTimes'
import { readTogglDateTime } from './toggl'

const iso = (ms: number | null) => (ms === null ? null : new Date(ms).toISOString())

describe('date order of Clockify dates', () => {
  it.each([
    [['03/04/2024', '15/04/2024'], 'dmy'],
    [['03/04/2024', '04/15/2024'], 'mdy'],
    [['03/04/2024'], 'dmy'],
    // one day-first date settles it, wherever it stands
    [['04/15/2024', '13/04/2024'], 'dmy'],
    [['2024-04-15', '3/4/2024', ''], 'dmy'],
    [['1/13/2024'], 'mdy'],
    [['15.04.2024', '04-15-2024'], 'dmy'],
  ])('%j → %s', (cells, order) => {
    expect(detectDateOrder(cells)).toBe(order)
  })
})

describe('Clockify date and time cells (Prague, UTC+1 in winter)', () => {
  it.each([
    ['03/04/2024', '12:30:00 AM', 'dmy', '2024-04-02T22:30:00.000Z'],
    ['03/04/2024', '12:05:00 PM', 'mdy', '2024-03-04T11:05:00.000Z'],
    ['03/04/2024', '1:05:00 pm', 'mdy', '2024-03-04T12:05:00.000Z'],
    ['03/04/2024', '11:59:59  Am', 'mdy', '2024-03-04T10:59:59.000Z'],
    ['3/4/2024', '09:00:00', 'mdy', '2024-03-04T08:00:00.000Z'],
    ['2024-03-04', '17:00:00', 'mdy', '2024-03-04T16:00:00.000Z'],
    ['03/04/2024', '12:30', 'mdy', null],
    ['03/04/24', '09:00:00', 'mdy', null],
    ['13/04/2024', '09:00:00', 'mdy', null],
    ['31/04/2024', '09:00:00', 'dmy', null],
    ['03/04/2024', '24:00:00', 'mdy', null],
    ['03/04/2024', '13:00:00 PM', 'mdy', null],
    ['03/04/2024', '09:60:00', 'mdy', null],
    ['2024-3-4', '09:00:00', 'mdy', null],
  ] as const)('%s %s (%s)', (date, time, order, expected) => {
    expect(iso(readClockifyDateTime(date, time, order))).toBe(expected)
  })
})

describe('Toggl Track date and time cells', () => {
  it.each([
    ['2024-03-04', '09:00:00', '2024-03-04T08:00:00.000Z'],
    ['2024-07-04', '09:00', '2024-07-04T07:00:00.000Z'],
    // a time the clock skips is read after the change, as the service reads it
    ['2024-03-31', '02:30:00', '2024-03-31T01:30:00.000Z'],
    ['2024-03-04', '9:00:00', null],
    ['04/03/2024', '09:00:00', null],
    ['2024-02-30', '09:00:00', null],
    ['1969-12-31', '09:00:00', null],
  ])('%s %s', (date, time, expected) => {
    expect(iso(readTogglDateTime(date, time))).toBe(expected)
  })
})

describe('ISO 8601 texts of our own formats', () => {
  it.each([
    ['2024-03-04T08:00:00.000Z', '2024-03-04T08:00:00.000Z'],
    ['2024-03-04t08:00:00z', '2024-03-04T08:00:00.000Z'],
    [' 2024-03-04 09:00 ', '2024-03-04T08:00:00.000Z'],
    ['2024-03-04', '2024-03-03T23:00:00.000Z'],
    ['2024-03-04T10:00:00+02:00', '2024-03-04T08:00:00.000Z'],
    ['2024-03-04T10:00:00+0200', '2024-03-04T08:00:00.000Z'],
    ['2024-03-04T06:00-02', '2024-03-04T08:00:00.000Z'],
    ['2024-03-04T08:00:00,123456Z', '2024-03-04T08:00:00.123Z'],
    ['2099-12-31T23:59:59.999Z', '2099-12-31T23:59:59.999Z'],
    ['2100-01-01T00:00:00Z', null],
    ['1969-12-31T23:59:59Z', null],
    ['2024-03-04T24:00:00Z', null],
    ['2024-02-30', null],
    ['2024-03-04T08:00:00.Z', null],
    ['2024-03-04T08', null],
    ['05/03/2024 10:00', null],
    ['1709539200000', null],
    ['2024-03-04T08:00:00Z trailing', null],
  ])('%j', (text, expected) => {
    expect(iso(readIsoDateTime(text))).toBe(expected)
  })
})

describe('UTC text of an instant', () => {
  it('is what toISOString writes, over the whole stored span', () => {
    const end = Date.UTC(2100, 0, 1)
    const samples = [0, Date.UTC(2000, 1, 29, 23, 59, 59, 999), Date.UTC(2024, 11, 31, 12), end - 1]
    for (let i = 0; i < 20000; i++) samples.push(Math.floor(((i * 7919) % 20000) / 20000 * end) + i)
    for (const ms of samples) expect(utcText(ms)).toBe(new Date(ms).toISOString())
  })
})
