import { describe, expect, it } from 'vitest'
import { monthCells, periodLabel as rawLabel, stepDate, weekDates, weekStart } from './dates'

// Intl sets ranges and times apart with thin spaces; the tables read better with plain ones.
const periodLabel = (...args: Parameters<typeof rawLabel>) => rawLabel(...args).replace(/[\u2009\u202f]/g, ' ')

describe('week start', () => {
  it.each([
    ['2026-03-30', '2026-03-30'], // a Monday is its own week's start
    ['2026-04-01', '2026-03-30'],
    ['2026-04-05', '2026-03-30'], // a Sunday belongs to the week before
    ['2026-03-29', '2026-03-23'], // the Sunday the clocks go forward
    ['2026-10-25', '2026-10-19'], // the Sunday the clocks go back
    ['2027-01-01', '2026-12-28'], // across the year's end
  ])('of %s is %s', (date, monday) => expect(weekStart(date, 1)).toBe(monday))

  it.each([
    ['2026-04-05', 0, '2026-04-05'], // a Sunday starts its own week where weeks start on Sunday
    ['2026-04-04', 0, '2026-03-29'],
    ['2026-04-03', 6, '2026-03-28'], // Saturday-first weeks
    ['2026-04-04', 6, '2026-04-04'],
  ])('of %s with the week starting on day %i is %s', (date, first, start) => expect(weekStart(date, first)).toBe(start))

  it('gives seven distinct dates across a clock change', () => {
    expect(weekDates('2026-10-19')).toEqual(['2026-10-19', '2026-10-20', '2026-10-21', '2026-10-22', '2026-10-23', '2026-10-24', '2026-10-25'])
    expect(weekDates('2026-03-23').at(-1)).toBe('2026-03-29')
  })
})

describe('month grid', () => {
  it.each([
    // year, month, leading, trailing, first cell, last cell
    [2027, 2, 0, 0, '2027-02-01', '2027-02-28'], // starts on a Monday, 28 days
    [2026, 3, 6, 5, '2026-02-23', '2026-04-05'], // starts on a Sunday; the clocks go forward on the 29th
    [2026, 10, 3, 1, '2026-09-28', '2026-11-01'], // the clocks go back on the 25th
    [2026, 6, 0, 5, '2026-06-01', '2026-07-05'], // a Monday start, trailing days only
    [2026, 12, 1, 3, '2026-11-30', '2027-01-03'], // into the next year
    [2024, 2, 3, 3, '2024-01-29', '2024-03-03'], // a leap February
  ])('%i-%i has %i leading and %i trailing cells', (year, month, leading, trailing, first, last) => {
    const cells = monthCells(year, month, 1)
    expect(cells.length % 7).toBe(0)
    expect(cells.findIndex((c) => c.inMonth)).toBe(leading)
    expect(cells.length - leading - cells.filter((c) => c.inMonth).length).toBe(trailing)
    expect(cells[0].date).toBe(first)
    expect(cells.at(-1)!.date).toBe(last)
    // every date once, one day apart, whatever the local clock does
    const days = cells.map((c) => Date.parse(`${c.date}T00:00:00Z`) / 86_400_000)
    days.forEach((d, i) => i && expect(d - days[i - 1]).toBe(1))
  })

  it('starts its rows on the week\'s first day', () => {
    const march = monthCells(2026, 3, 0) // 1 March 2026 is a Sunday
    expect(march[0].date).toBe('2026-03-01')
    expect(march.at(-1)!.date).toBe('2026-04-04')
  })

  it('numbers the cells by their own month', () => {
    const march = monthCells(2026, 3, 1)
    expect(march.slice(5, 8).map((c) => [c.day, c.inMonth])).toEqual([[28, false], [1, true], [2, true]])
    expect(march.filter((c) => c.inMonth).map((c) => c.day)).toEqual(Array.from({ length: 31 }, (_, i) => i + 1))
  })
})

describe('period label', () => {
  it.each([
    ['month', '2026-03-29', 'March 2026'],
    ['week', '2026-04-01', 'Mar 29 – Apr 4, 2026'], // both ends with their month, the year once; Sunday-first here
    ['week', '2026-03-11', 'Mar 8 – 14, 2026'],
    ['week', '2026-12-31', 'Dec 27, 2026 – Jan 2, 2027'], // across the year's end, both years
    ['day', '2026-10-25', 'Sun, Oct 25, 2026'],
  ] as const)('%s view of %s reads %s', (view, date, label) => expect(periodLabel(view, date, 'en-US')).toBe(label))

  it('follows the locale\'s week start and day-month order', () => {
    expect(periodLabel('week', '2026-04-01', 'en-GB')).toBe('30 Mar – 5 Apr 2026')
    expect(periodLabel('week', '2026-03-11', 'en-GB')).toBe('9 – 15 Mar 2026')
  })
})

describe('previous and next', () => {
  it.each([
    ['month', '2026-12-16', 1, '2027-01-16'],
    ['month', '2026-01-10', -1, '2025-12-10'],
    ['month', '2026-03-31', -1, '2026-02-28'], // the day stays inside the shorter month
    ['week', '2026-04-01', -1, '2026-03-23'],
    ['week', '2026-04-05', 1, '2026-04-06'],
    ['day', '2026-03-29', 1, '2026-03-30'],
    ['day', '2026-10-25', -1, '2026-10-24'],
  ] as const)('%s view from %s by %i selects %s', (view, date, dir, next) => expect(stepDate(view, date, dir, 1)).toBe(next))
})
