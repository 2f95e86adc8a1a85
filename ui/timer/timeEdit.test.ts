import { describe, expect, it } from 'vitest'
import { dateEdit, durationEdit, END_BEFORE_START, FUTURE_START, longEntryQuestion, START_AFTER_END, startTimeEdit, timeEdit } from './timeEdit'

const t = (d: number, h: number, m = 0, s = 0) => new Date(2025, 2, d, h, m, s).toISOString()
const now = new Date(2025, 2, 12, 12, 0)

describe('duration edit', () => {
  it.each([
    ['1:30', t(10, 10, 0, 20), t(10, 11, 0, 20), 3600, { save: { startTime: t(10, 10, 0, 20), endTime: t(10, 11, 30, 20) } }],
    ['1:00:00', t(10, 10), t(10, 11), 3600, 'normalise'],
    ['0', t(10, 10), t(10, 11), 3600, null],
    ['90', t(10, 10), t(10, 11), 3600, null],
    ['abc', t(10, 10), t(10, 11), 3600, null],
    ['2h', t(10, 10, 0, 20), t(10, 11, 0, 20), 3600, { save: { startTime: t(10, 10, 0, 20), endTime: t(10, 12, 0, 20) } }],
    ['60m', t(10, 10), t(10, 11), 3600, 'normalise'],
    ['0h', t(10, 10), t(10, 11), 3600, null],
    ['2x', t(10, 10), t(10, 11), 3600, null],
  ])('%s', (text, start, _end, duration, outcome) => expect(durationEdit(text, start, duration)).toEqual(outcome))
})

describe('time edit', () => {
  it.each([
    ['end 09:00 before start', 'end', '0900', t(10, 10), t(10, 11), { error: END_BEFORE_START }],
    ['start after end', 'start', '1130', t(10, 10), t(10, 11), { error: START_AFTER_END }],
    ['start in the future', 'start', '1300', t(12, 10), t(12, 11), { error: FUTURE_START }],
    ['same time restores', 'start', '10:00', t(10, 10), t(10, 11), null],
    ['letters restore', 'end', 'xx', t(10, 10), t(10, 11), null],
    ['end moves, start keeps its seconds', 'end', '1145', t(10, 10, 0, 20), t(10, 11, 0, 5), { save: { startTime: t(10, 10, 0, 20), endTime: t(10, 11, 45) } }],
    ['start of a running entry', 'start', '0930', t(12, 10), null, { save: { startTime: t(12, 9, 30), endTime: null } }],
  ] as const)('%s', (_name, side, text, start, end, outcome) => expect(timeEdit(side, text, start, end, now)).toEqual(outcome))
})

describe('date edit', () => {
  it('keeps the clock time and refuses an end before the start', () => {
    expect(dateEdit('start', { year: 2025, month: 3, day: 9 }, t(10, 10, 0, 7), t(10, 11), now)).toEqual({
      save: { startTime: t(9, 10, 0, 7), endTime: t(10, 11) },
    })
    expect(dateEdit('end', { year: 2025, month: 3, day: 9 }, t(10, 10), t(10, 11), now)).toEqual({ error: END_BEFORE_START })
    expect(dateEdit('start', { year: 2025, month: 3, day: 13 }, t(10, 10), null, now)).toEqual({ error: FUTURE_START })
    expect(dateEdit('start', { year: 2025, month: 3, day: 10 }, t(10, 10), t(10, 11), now)).toBeNull()
  })
})

describe('running timer start edit', () => {
  it('keeps the start date and refuses the future', () => {
    expect(startTimeEdit('930', t(12, 10, 15), now)).toEqual({ startTime: t(12, 9, 30) })
    expect(startTimeEdit('23:00', t(11, 23, 50), now)).toEqual({ startTime: t(11, 23, 0) })
    expect(startTimeEdit('1300', t(12, 10, 15), now)).toEqual({ error: FUTURE_START })
    expect(startTimeEdit('zz', t(12, 10, 15), now)).toBeNull()
  })
})

describe('a start date that makes an entry longer than a day', () => {
  it.each([
    ['one day back on a 1h47 entry', 'start', 9, t(10, 10, 13), t(10, 12), 'This entry will last 25 h 47 min — keep?'],
    ['two days back, whole hours', 'start', 8, t(10, 9), t(10, 10), 'This entry will last 49 h — keep?'],
    ['a day back on a one-minute entry', 'start', 9, t(10, 9, 59), t(10, 10), 'This entry will last 24 h 1 min — keep?'],
    ['exactly 24 h is not asked', 'start', 9, t(10, 10), t(10, 10), null],
    ['the start moved later in the week', 'start', 11, t(10, 10), t(11, 11), null],
    ['one day back on an overnight entry', 'start', 8, t(9, 23), t(10, 0, 30), 'This entry will last 25 h 30 min — keep?'],
    ['the end moved a day later is the user\'s plain intent', 'end', 11, t(10, 10), t(10, 11), null],
    ['a running entry has no length yet', 'start', 9, t(10, 10), null, null],
  ] as const)('%s', (_name, side, day, startIso, endIso, question) => {
    const outcome = dateEdit(side, { year: 2025, month: 3, day }, startIso, endIso, now)
    expect(longEntryQuestion(side, outcome)).toBe(question)
  })

  it('asks nothing for a refused or empty edit', () => {
    expect(longEntryQuestion('start', { error: FUTURE_START })).toBeNull()
    expect(longEntryQuestion('start', null)).toBeNull()
  })
})
