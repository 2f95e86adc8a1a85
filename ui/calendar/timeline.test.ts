import { describe, expect, it } from 'vitest'
import {
  clickedHour, clockAt, ghostHours, GRID_HEIGHT, hourLabel, layoutDay, MIN_BLOCK, moved, movedTimes, openingScroll, placeItems, previewBox,
  resized, resizedTimes, type CalendarItem, type Placement,
} from './timeline'

// Local times in Europe/Prague (the suite's zone): CET (+01:00) until 29 March 2026, CEST (+02:00) after.
const at = (date: string, clock: string) => new Date(`${date}T${clock}:00`).toISOString()
const item = (id: string, date: string, from: string, to: string | null, extra: Partial<CalendarItem> = {}): CalendarItem => ({
  type: 'actual', id, startTime: at(date, from), endTime: to === null ? null : at(date, to), ...extra,
})
/** Pixels from the grid's top (midnight) of a local clock time in hours. */
const px = (hours: number) => hours * 64
const place = (items: CalendarItem[], dates = ['2026-03-11'], now = Date.parse(at('2026-03-11', '10:00'))) =>
  placeItems(items, dates, now)

describe('placement', () => {
  it.each([
    ['an hour from 06:30', '06:30', '07:30', 6.5, 7.5],
    ['09:30 to 10:45', '09:30', '10:45', 9.5, 10.75],
    ['before dawn is drawn at its own hours', '05:30', '06:00', 5.5, 6],
    ['late in the evening', '23:15', '23:45', 23.25, 23.75],
    ['from midnight', '00:00', '00:30', 0, 0.5],
  ])('%s', (_, from, to, startHours, endHours) => {
    const [p] = place([item('a', '2026-03-11', from, to)])
    expect(p.startHours).toBeCloseTo(startHours, 6)
    expect(p.endHours).toBeCloseTo(endHours, 6)
  })

  it('ends a running entry at the current time', () => {
    const [p] = place([item('run', '2026-03-11', '08:00', null)], ['2026-03-11'], Date.parse(at('2026-03-11', '09:45')))
    expect(p.endHours).toBeCloseTo(9.75, 6)
  })

  it('draws an entry across midnight on both days, each part where it belongs', () => {
    const night = { type: 'actual' as const, id: 'n', startTime: at('2026-03-11', '21:00'), endTime: at('2026-03-12', '08:30') }
    const parts = place([night], ['2026-03-11', '2026-03-12', '2026-03-13'])
    expect(parts.map((p) => [p.date, p.startHours, p.endHours, p.continued, p.continues])).toEqual([
      ['2026-03-11', 21, 24, false, true],
      ['2026-03-12', 0, 8.5, true, false],
    ])
  })

  it.each([
    // duration counts real time: across the jump the wall clock is an hour ahead (or behind)
    ['forward', '2026-03-29', '01:30', 2 * 3600, 1.5, 4.5, '04:30'],
    ['back', '2026-10-25', '01:30', 2 * 3600, 1.5, 2.5, '02:30'],
  ])('places an entry on the day the clocks go %s by its wall-clock times', (_, date, from, duration, s, e, endClock) => {
    const entry = { type: 'actual' as const, id: 'd', startTime: at(date, from), duration }
    const [p] = place([entry], [date])
    expect([p.startHours, p.endHours]).toEqual([s, e])
    const late = { ...entry, startTime: new Date(Date.parse(entry.startTime) + 8 * 3600_000).toISOString() }
    const [q] = place([late], [date])
    expect(q.endHours).toBeCloseTo(Number(endClock.slice(0, 2)) + 8 + Number(endClock.slice(3)) / 60, 6)
  })

  it('leaves out items of other days', () => {
    expect(place([item('x', '2026-03-10', '09:00', '10:00'), item('y', '2026-03-12', '09:00', '10:00')])).toEqual([])
  })
})

describe('overlap layout', () => {
  const blocksOf = (spans: [string, string][], min = MIN_BLOCK.week) => {
    const placements = place(spans.map(([f, t], i) => item(String(i), '2026-03-11', f, t)))
    const blocks = layoutDay(placements, min)
    return placements.map((p) => blocks.get(p)!).map((b) => [b.left, b.width])
  }

  it.each<[string, [string, string][], number[][]]>([
    ['two overlapping share the width, the first at the left', [['09:00', '10:00'], ['09:30', '11:00']], [[0, 50], [50, 50]]],
    ['the third reuses the first column', [['09:00', '10:00'], ['09:30', '10:30'], ['10:00', '11:00']], [[0, 50], [50, 50], [0, 50]]],
    ['touching blocks are two clusters', [['09:00', '10:00'], ['10:00', '11:00']], [[0, 100], [0, 100]]],
    ['three at once are thirds', [['09:00', '12:00'], ['09:00', '10:00'], ['11:00', '12:00'], ['09:30', '11:30']],
      [[0, 100 / 3], [100 / 3, 100 / 3], [100 / 3, 100 / 3], [200 / 3, 100 / 3]]],
    ['a later cluster does not inherit the columns', [['09:00', '10:00'], ['09:30', '10:00'], ['13:00', '14:00']], [[0, 50], [50, 50], [0, 100]]],
  ])('%s', (_, spans, expected) => {
    const got = blocksOf(spans)
    got.forEach(([left, width], i) => {
      expect(left).toBeCloseTo(expected[i][0], 6)
      expect(width).toBeCloseTo(expected[i][1], 6)
    })
  })

  it('puts the longer of two equal starts first', () => {
    const placements = place([item('short', '2026-03-11', '09:00', '09:30'), item('long', '2026-03-11', '09:00', '11:00')])
    const blocks = layoutDay(placements, 22)
    expect(blocks.get(placements[1])!.left).toBe(0)
    expect(blocks.get(placements[0])!.left).toBe(50)
  })

  it.each([
    ['an hour from 06:30', '06:30', '07:30', 'week', px(6.5), 64],
    ['five minutes, week view', '09:00', '09:05', 'week', px(9), 22],
    ['five minutes, day view', '09:00', '09:05', 'day', px(9), 28],
  ] as const)('%s is drawn at top %i, %i tall', (_, from, to, view, _top, height) => {
    const placements = place([item('a', '2026-03-11', from, to)])
    const b = layoutDay(placements, MIN_BLOCK[view]).get(placements[0])!
    expect([b.top, b.height]).toEqual([_top, height])
  })
})

describe('resize', () => {
  it.each([
    // edge, top, height, delta → top, height
    ['bottom', px(9), 64, 20, px(9), 80], // 20 px snaps to 16: 10:00 becomes 10:15
    ['bottom', px(9), 64, 7, px(9), 64], // under half a step stays
    ['bottom', px(9), 64, 8, px(9), 80], // half a step rounds up
    ['bottom', px(9), 64, -200, px(9), 16], // never shorter than a quarter hour
    ['bottom', px(23), 64, 300, px(23), 64], // never past midnight
    ['top', px(9), 64, -20, px(9) - 16, 80],
    ['top', px(2), 64, -500, 0, px(3)], // never above midnight
    ['top', px(9), 64, 60, px(9) + 48, 16], // never closer than a quarter hour to the bottom
    ['top', px(9) - 8, 22, -10, px(9) - 16, 30], // an unsnapped top snaps; the bottom stays where it was
    ['top', px(9) - 8, 22, 0, px(9) - 2, 16], // the quarter-hour floor wins over the snap
  ] as const)('%s edge of (%i, %i) moved %i → top %i, height %i', (edge, top, height, delta, t, h) => {
    expect(resized(edge, top, height, delta)).toEqual({ top: t, height: h })
  })

  it.each([
    [0, 0, 0], [px(7) + 80, 8, 15], [GRID_HEIGHT, 24, 0], [px(7) + 63.9, 8, 0], [px(7) + 21, 7, 20],
  ])('pixel %f is %i:%i', (px, hour, minute) => expect(clockAt(px)).toEqual({ hour, minute }))

  const placement = (it: CalendarItem): Placement => place([it])[0]

  it('sends the dragged end and keeps the stored start', () => {
    const p = placement(item('a', '2026-03-11', '09:00', '10:00'))
    expect(resizedTimes(p, 'bottom', px(9), 80, 0)).toEqual({ startTime: at('2026-03-11', '09:00'), endTime: at('2026-03-11', '10:15') })
  })

  it('keeps the stored end of a block clipped at midnight when its top is dragged', () => {
    const p = placement({ type: 'actual', id: 'a', startTime: at('2026-03-11', '22:00'), endTime: at('2026-03-12', '01:40') })
    expect(resizedTimes(p, 'top', px(21), px(3), 0)).toEqual({ startTime: at('2026-03-11', '21:00'), endTime: at('2026-03-12', '01:40') })
  })

  it('keeps the stored start of a block continued from the day before when its bottom is dragged', () => {
    const p = placeItems([{ type: 'actual', id: 'a', startTime: at('2026-03-10', '23:10'), endTime: at('2026-03-11', '00:20') }], ['2026-03-11'], 0)[0]
    expect(resizedTimes(p, 'bottom', 0, 48, 0)).toEqual({ startTime: at('2026-03-10', '23:10'), endTime: at('2026-03-11', '00:45') })
  })

  it('puts the time on the block date after the clocks went forward', () => {
    const p = placeItems([item('a', '2026-03-29', '09:00', '10:00')], ['2026-03-29'], 0)[0]
    expect(resizedTimes(p, 'bottom', px(9), 80, 0).endTime).toBe('2026-03-29T08:15:00.000Z')
  })
})

describe('move', () => {
  it.each([
    // top, height, delta → top
    [px(9), 64, 20, px(9) + 16], // snaps like an edge
    [px(9), 64, 7, px(9)],
    [px(9) - 8, 22, 0, px(9)], // an unsnapped top lands on the quarter
    [px(1), 64, -500, 0], // never above midnight
    [px(22), 64, 500, GRID_HEIGHT - 64], // the whole block stays on the day
    [px(22), 100, 500, GRID_HEIGHT - 100], // even when that leaves its end off the quarter
  ])('a block at %i, %i tall, dragged %i stands at %i', (top, height, delta, t) => expect(moved(top, height, delta)).toBe(t))

  const only = (it: CalendarItem, date = '2026-03-11') => placeItems([it], [date], Date.parse(at('2026-03-11', '12:00')))[0]

  it.each([
    ['an hour and ten minutes keeps its length', item('a', '2026-03-11', '09:05', '10:15'), px(11), '11:00', '12:10'],
    ['a planned block too', item('p', '2026-03-11', '14:00', '14:30', { type: 'scheduled' }), px(6.25), '06:15', '06:45'],
    ['the stored duration wins over the end', item('d', '2026-03-11', '09:00', '09:10', { duration: 1800 }), px(10), '10:00', '10:30'],
  ])('%s', (_, it, top, start, end) => {
    expect(movedTimes(only(it), top, 0)).toEqual({ startTime: at('2026-03-11', start), endTime: at('2026-03-11', end) })
  })

  it('moves a part continued from the day before by the dragged distance', () => {
    const night = { type: 'actual' as const, id: 'n', startTime: at('2026-03-10', '22:00'), endTime: at('2026-03-11', '02:00') }
    expect(movedTimes(only(night), px(1), 0)).toEqual({ startTime: at('2026-03-10', '23:00'), endTime: at('2026-03-11', '03:00') })
  })

  it('carries a block to another day of the week at the dropped time', () => {
    const p = only(item('a', '2026-03-11', '09:00', '10:30'))
    expect(movedTimes(p, px(13), 0, '2026-03-13')).toEqual({ startTime: at('2026-03-13', '13:00'), endTime: at('2026-03-13', '14:30') })
  })

  it('keeps the real duration across the night the clocks go forward', () => {
    const p = only(item('a', '2026-03-29', '00:30', '01:30'), '2026-03-29')
    expect(movedTimes(p, px(1.5), 0)).toEqual({ startTime: at('2026-03-29', '01:30'), endTime: at('2026-03-29', '03:30') })
  })
})

describe('opening scroll', () => {
  it.each([
    ['an empty period opens at 07:00', [], px(7)],
    ['a day starting at 09:00 too', [['09:00', '10:00']], px(7)],
    ['an entry from 05:30 opens the grid at 05:00', [['09:00', '10:00'], ['05:30', '06:00']], px(5)],
  ] as [string, [string, string][], number][])('%s', (_, spans, top) => {
    expect(openingScroll(place(spans.map(([f, t], i) => item(String(i), '2026-03-11', f, t))))).toBe(top)
  })

  it('ignores a part continued from the night before', () => {
    const night = { type: 'actual' as const, id: 'n', startTime: at('2026-03-10', '22:00'), endTime: at('2026-03-11', '02:00') }
    expect(openingScroll(place([night]))).toBe(px(7))
  })
})

describe('grid pointer', () => {
  it.each([
    // offset, ghost top hour, clicked hour
    [px(9) + 40 * (64 / 60), 9.5, 9], // 09:40: the ghost at 09:30, the click offers 09:00
    [px(22) + 10, 22, 22], // the 22:00 row
    [0, 0, 0],
    [GRID_HEIGHT - 1, 23.5, 23],
  ])('at offset %f the ghost stands at %f and a click takes %i', (offset, ghost, hour) => {
    expect(ghostHours(offset)).toBe(ghost)
    expect(clickedHour(offset)).toBe(hour)
  })

  it.each([
    ['en-US', 0, '12 AM'], ['en-US', 7, '7 AM'], ['en-US', 12, '12 PM'], ['en-US', 13, '1 PM'], ['en-US', 24, '12 AM'],
    ['en-GB', 0, '00:00'], ['en-GB', 7, '07:00'], ['en-GB', 13, '13:00'], ['cs-CZ', 22, '22:00'],
  ])('in %s hour %i reads %s', (locale, h, label) => expect(hourLabel(h, locale).replace('\u202f', ' ')).toBe(label))

  it.each([
    ['09:00', '10:00', px(9), 64],
    ['09:00', '09:05', px(9), 16], // never thinner than the smallest preview
    ['22:00', '23:00', px(22), 64],
  ])('a preview from %s to %s stands at %i, %i tall', (s, e, top, height) => {
    const box = previewBox(s, e)
    expect(box.top).toBeCloseTo(top, 6)
    expect(box.height).toBeCloseTo(height, 6)
  })
})
