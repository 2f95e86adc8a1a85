import { describe, expect, it } from 'vitest'
import {
  clickedHour, clockAt, ghostHours, hourLabel, layoutDay, MIN_BLOCK, placeItems, previewBox, resized, resizedTimes,
  type CalendarItem, type Placement,
} from './timeline'

// Local times in Europe/Prague (the suite's zone): CET (+01:00) until 29 March 2026, CEST (+02:00) after.
const at = (date: string, clock: string) => new Date(`${date}T${clock}:00`).toISOString()
const item = (id: string, date: string, from: string, to: string | null, extra: Partial<CalendarItem> = {}): CalendarItem => ({
  type: 'actual', id, startTime: at(date, from), endTime: to === null ? null : at(date, to), ...extra,
})
const place = (items: CalendarItem[], dates = ['2026-03-11'], now = Date.parse(at('2026-03-11', '10:00'))) =>
  placeItems(items, dates, now)

describe('placement', () => {
  it.each([
    ['an hour from 06:30 is clipped at 07:00', '06:30', '07:30', 7, 7.5],
    ['09:30 to 10:45', '09:30', '10:45', 9.5, 10.75],
    ['entirely before 07:00 becomes a sliver at the top', '05:00', '06:00', 7, 7.01],
    ['past 23:00 is cut at the grid end', '22:00', '23:30', 22, 23],
    ['starting at 23:00 or later lies below the grid', '23:15', '23:45', 23.25, 23],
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
      ['2026-03-11', 21, 23, false, true],
      ['2026-03-12', 7, 8.5, true, false],
    ])
  })

  it.each([
    // duration counts real time: across the jump the wall clock is an hour ahead (or behind)
    ['forward', '2026-03-29', '01:30', 2 * 3600, 7, 7.01, '04:30'],
    ['back', '2026-10-25', '01:30', 2 * 3600, 7, 7.01, '02:30'],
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
    ['an hour from 06:30', '06:30', '07:30', 'week', 0, 32],
    ['five minutes, week view', '09:00', '09:05', 'week', 128, 22],
    ['five minutes, day view', '09:00', '09:05', 'day', 128, 28],
  ] as const)('%s is drawn at top %i, %i tall', (_, from, to, view, _top, height) => {
    const placements = place([item('a', '2026-03-11', from, to)])
    const b = layoutDay(placements, MIN_BLOCK[view]).get(placements[0])!
    expect([b.top, b.height]).toEqual([_top, height])
  })
})

describe('resize', () => {
  it.each([
    // edge, top, height, delta → top, height
    ['bottom', 128, 64, 20, 128, 80], // 20 px snaps to 16: 10:00 becomes 10:15
    ['bottom', 128, 64, 7, 128, 64], // under half a step stays
    ['bottom', 128, 64, 8, 128, 80], // half a step rounds up
    ['bottom', 128, 64, -200, 128, 16], // never shorter than a quarter hour
    ['bottom', 960, 64, 300, 960, 64], // never past 23:00
    ['top', 128, 64, -20, 112, 80],
    ['top', 128, 64, -500, 0, 192], // never above 07:00
    ['top', 128, 64, 60, 176, 16], // never closer than a quarter hour to the bottom
    ['top', 120, 22, -10, 112, 30], // an unsnapped top snaps; the bottom stays where it was
    ['top', 120, 22, 0, 126, 16], // the quarter-hour floor wins over the snap
  ] as const)('%s edge of (%i, %i) moved %i → top %i, height %i', (edge, top, height, delta, t, h) => {
    expect(resized(edge, top, height, delta)).toEqual({ top: t, height: h })
  })

  it.each([
    [0, 7, 0], [80, 8, 15], [1024, 23, 0], [63.9, 8, 0], [21, 7, 20],
  ])('pixel %f is %i:%i', (px, hour, minute) => expect(clockAt(px)).toEqual({ hour, minute }))

  const placement = (it: CalendarItem): Placement => place([it])[0]

  it('sends the dragged end and keeps the stored start', () => {
    const p = placement(item('a', '2026-03-11', '09:00', '10:00'))
    expect(resizedTimes(p, 'bottom', 128, 80, 0)).toEqual({ startTime: at('2026-03-11', '09:00'), endTime: at('2026-03-11', '10:15') })
  })

  it('keeps the stored end of a block clipped at 23:00 when its top is dragged', () => {
    const p = placement(item('a', '2026-03-11', '22:00', '23:40'))
    expect(resizedTimes(p, 'top', 896, 128, 0)).toEqual({ startTime: at('2026-03-11', '21:00'), endTime: at('2026-03-11', '23:40') })
  })

  it('keeps the stored start of a block clipped at 07:00 when its bottom is dragged', () => {
    const p = placement(item('a', '2026-03-11', '06:10', '07:20'))
    expect(resizedTimes(p, 'bottom', 0, 48, 0)).toEqual({ startTime: at('2026-03-11', '06:10'), endTime: at('2026-03-11', '07:45') })
  })

  it('puts the time on the block date after the clocks went forward', () => {
    const p = placeItems([item('a', '2026-03-29', '09:00', '10:00')], ['2026-03-29'], 0)[0]
    expect(resizedTimes(p, 'bottom', 128, 80, 0).endTime).toBe('2026-03-29T08:15:00.000Z')
  })
})

describe('grid pointer', () => {
  it.each([
    // offset, ghost top hour, clicked hour
    [2 * 64 + 40 * (64 / 60), 9.5, 9], // 09:40: the ghost at 09:30, the click offers 09:00
    [15 * 64 + 10, 22, 22], // the 22:00 row
    [0, 7, 7],
  ])('at offset %f the ghost stands at %f and a click takes %i', (offset, ghost, hour) => {
    expect(ghostHours(offset)).toBe(ghost)
    expect(clickedHour(offset)).toBe(hour)
  })

  it.each([
    ['en-US', 0, '12 AM'], ['en-US', 7, '7 AM'], ['en-US', 12, '12 PM'], ['en-US', 13, '1 PM'], ['en-US', 24, '12 AM'],
    ['en-GB', 0, '00:00'], ['en-GB', 7, '07:00'], ['en-GB', 13, '13:00'], ['cs-CZ', 22, '22:00'],
  ])('in %s hour %i reads %s', (locale, h, label) => expect(hourLabel(h, locale).replace('\u202f', ' ')).toBe(label))

  it.each([
    ['09:00', '10:00', 128, 64],
    ['09:00', '09:05', 128, 16], // never thinner than the smallest preview
    ['22:00', '23:00', 960, 64],
  ])('a preview from %s to %s stands at %i, %i tall', (s, e, top, height) => {
    const box = previewBox(s, e)
    expect(box.top).toBeCloseTo(top, 6)
    expect(box.height).toBeCloseTo(height, 6)
  })
})
