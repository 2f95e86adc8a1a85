import { describe, expect, it } from 'vitest'
import { commitStartTime } from './startTime'

const at = (d: number, h: number, m: number, s = 0) => new Date(2024, 4, d, h, m, s)
const iso = (d: number, h: number, m: number, s = 0) => at(d, h, m, s).toISOString()

describe('committing the widget start field', () => {
  it.each<[string, string, string, Date, { field: string; startTime?: string }]>([
    ['a start later than now is refused', '2359', iso(6, 9, 0), at(6, 17, 0), { field: '09:00' }],
    ['7:05 moves the start on its own day', '7:05', iso(6, 9, 0, 42), at(6, 17, 0), { field: '07:05', startTime: iso(6, 7, 5) }],
    // started before midnight and still running: the day is the entry's, not today's
    ['a start of yesterday stays on yesterday', '2130', iso(5, 22, 0), at(6, 1, 0), { field: '21:30', startTime: iso(5, 21, 30) }],
    ['930', '930', iso(6, 9, 50), at(6, 17, 0), { field: '09:30', startTime: iso(6, 9, 30) }],
    ['0930', '0930', iso(6, 9, 50), at(6, 17, 0), { field: '09:30', startTime: iso(6, 9, 30) }],
    ['9:30', '9:30', iso(6, 9, 50), at(6, 17, 0), { field: '09:30', startTime: iso(6, 9, 30) }],
    ['the same minute drops the seconds', '09:00', iso(6, 9, 0, 42), at(6, 17, 0), { field: '09:00', startTime: iso(6, 9, 0) }],
    ['exactly now is not before now', '1700', iso(6, 9, 0), at(6, 17, 0), { field: '09:00' }],
    ['an impossible hour', '25:00', iso(6, 9, 0), at(6, 17, 0), { field: '09:00' }],
    ['text', 'soon', iso(6, 9, 0), at(6, 17, 0), { field: '09:00' }],
    ['an empty field', '', iso(6, 9, 0), at(6, 17, 0), { field: '09:00' }],
  ])('%s', (_, text, start, now, expected) => expect(commitStartTime(text, start, now)).toEqual(expected))

  it.each(['', 'not a date'])('does nothing without a usable start (%j)', (start) =>
    expect(commitStartTime('0800', start, at(6, 17, 0))).toBeNull(),
  )
})
