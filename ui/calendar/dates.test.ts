import { describe, expect, it } from 'vitest'
import { monthCells, periodLabel, stepDate, weekDates, weekStart } from './dates'

describe('week start', () => {
  it.each([
    ['2026-03-30', '2026-03-30'], // a Monday is its own week's start
    ['2026-04-01', '2026-03-30'],
    ['2026-04-05', '2026-03-30'], // a Sunday belongs to the week before
    ['2026-03-29', '2026-03-23'], // the Sunday the clocks go forward
    ['2026-10-25', '2026-10-19'], // the Sunday the clocks go back
    ['2027-01-01', '2026-12-28'], // across the year's end
  ])('of %s is %s', (date, monday) => expect(weekStart(date)).toBe(monday))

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
    const cells = monthCells(year, month)
    expect(cells.length % 7).toBe(0)
    expect(cells.findIndex((c) => c.inMonth)).toBe(leading)
    expect(cells.length - leading - cells.filter((c) => c.inMonth).length).toBe(trailing)
    expect(cells[0].date).toBe(first)
    expect(cells.at(-1)!.date).toBe(last)
    // every date once, one day apart, whatever the local clock does
    const days = cells.map((c) => Date.parse(`${c.date}T00:00:00Z`) / 86_400_000)
    days.forEach((d, i) => i && expect(d - days[i - 1]).toBe(1))
  })

  it('numbers the cells by their own month', () => {
    const march = monthCells(2026, 3)
    expect(march.slice(5, 8).map((c) => [c.day, c.inMonth])).toEqual([[28, false], [1, true], [2, true]])
    expect(march.filter((c) => c.inMonth).map((c) => c.day)).toEqual(Array.from({ length: 31 }, (_, i) => i + 1))
  })
})

describe('period label', () => {
  it.each([
    ['month', '2026-03-29', 'March 2026'],
    ['week', '2026-04-01', 'Mar 30 – Apr 5, 2026'], // both ends with their month, the year once
    ['week', '2026-03-11', 'Mar 9 – 15, 2026'],
    ['week', '2026-12-31', 'Dec 28 – Jan 3, 2027'], // the Sunday's year
    ['day', '2026-10-25', 'Sun, Oct 25, 2026'],
  ] as const)('%s view of %s reads %s', (view, date, label) => expect(periodLabel(view, date, 'en-US')).toBe(label))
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
  ] as const)('%s view from %s by %i selects %s', (view, date, dir, next) => expect(stepDate(view, date, dir)).toBe(next))
})
