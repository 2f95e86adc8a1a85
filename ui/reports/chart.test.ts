import { describe, expect, it } from 'vitest'
import {
  barSlots, barTop, dailyChart, gridHours, gridY, hoursLabel, labelSize, printSegments, scaleMax, segPath, selectBreakdown,
  stackSegments, BASELINE, PLOT_H, type Breakdown, type DayProjectRow, type DayTagRow,
} from './chart'
import { barAt, tooltipAt, tooltipLines } from './chartHover'

const H = 3600
const project = (date: string, projectId: string | null, totalDuration: number): DayProjectRow => ({
  date, projectId, projectName: projectId && projectId.toUpperCase(), projectColor: projectId && `#${projectId}`, totalDuration,
})
const tag = (date: string, tagId: string, totalDuration: number): DayTagRow => ({ date, tagId, tagName: tagId, tagColor: `#${tagId}`, totalDuration })

describe('scale, grid and labels', () => {
  it.each([
    ['4 h 10 min gives a 5-hour scale with lines at 0, 2 and 4 h', [4 * H + 600], 5 * H, [0, 2, 4]],
    ['an empty chart still has a one-hour scale', [0], H, [0, 1]],
    ['0, 1 h 30 m and 3 h give 3 h with every hour', [0, 1.5 * H, 3 * H], 3 * H, [0, 1, 2, 3]],
    ['above 12 hours the step is 4', [13 * H], 13 * H, [0, 4, 8, 12]],
  ])('%s', (_name, totals, max, grid) => {
    expect(scaleMax(totals)).toBe(max)
    expect(gridHours(scaleMax(totals))).toEqual(grid)
  })

  it('puts grid lines between the baseline and the top of the plot', () => {
    expect(gridY(0, 5 * H)).toBe(BASELINE)
    expect(gridY(5, 5 * H)).toBe(10)
    expect(gridY(2, 4 * H, 24, 154)).toBe(24 + 77)
  })

  it('labels every bar up to six days, then every ⌈n/6⌉-th and the last', () => {
    expect(barSlots(6).every((b) => b.labelled)).toBe(true)
    expect(barSlots(13).map((b, i) => (b.labelled ? i : -1)).filter((i) => i >= 0)).toEqual([0, 3, 6, 9, 12])
    expect(barSlots(1)[0].width).toBe(32)
    expect(barSlots(200)[0].width).toBe(4)
  })

  it.each([
    [3600, '1h 0m'], [5400, '1h 30m'], [59, '0m'], [4 * H + 10 * 60 + 59, '4h 10m'],
  ])('hours label of %i s is %s', (s, text) => {
    expect(hoursLabel(s)).toBe(text)
  })

  it('sizes labels between 7 and 16 pixels once the width is known', () => {
    expect(labelSize(0, 600)).toBe(8)
    expect(labelSize(600, 600)).toBe(11)
    expect(labelSize(60, 600) * (60 / 600)).toBe(7)
    expect(labelSize(60_000, 600) * 100).toBeCloseTo(16)
  })

  it('clamps the corner radius to the shape', () => {
    expect(segPath(0, 0, 10, 4, 5, true, true)).toContain('Q0,0 2,0')
    expect(segPath(0, 0, 10, 20, 5, false, false)).not.toContain('Q')
  })

  it('stacks the longest print segment at the bottom with a one-unit minimum', () => {
    const segs = printSegments([{ duration: 60, color: 'a' }, { duration: 3600, color: 'b' }, { duration: 0, color: 'c' }], 3600)
    expect(segs.map((s) => s.color)).toEqual(['b', 'a', 'c'])
    expect(segs[0].y + segs[0].height).toBe(BASELINE)
    expect(segs[2].height).toBe(1)
  })
})

describe('breakdown selection', () => {
  const projects = [project('2026-03-02', 'b', H), project('2026-03-02', null, H), project('2026-03-03', 'a', 2 * H)]
  it('names and colours entries without a project, and orders items by their period total', () => {
    const b = selectBreakdown('project', projects, [])
    expect(b.items[1]).toMatchObject({ id: null, name: 'No project', color: '#94a3b8' })
    expect(b.order).toEqual(['a', 'b', null])
  })
  it('uses tag rows in tag mode, and project rows when there are none', () => {
    expect(selectBreakdown('tag', projects, [tag('2026-03-02', 't', H)]).order).toEqual(['t'])
    expect(selectBreakdown('tag', projects, []).order).toEqual(['a', 'b', null])
  })
})

describe('segment stacking', () => {
  const input = (breakdown: Breakdown, total: number, max = 5 * H) =>
    ({ total, max, plotHeight: PLOT_H, baseline: BASELINE, date: '2026-03-03', breakdown, primary: 'P' })

  it('scales items that add up to more than the day down to the bar, the largest period item on top', () => {
    // one entry of 4 h 10 m with three tags: each tag carries the full time
    const rows = ['x', 'y', 'z'].map((t) => tag('2026-03-03', t, 4 * H + 600))
    const b = selectBreakdown('tag', [], [...rows, tag('2026-03-09', 'z', H)])
    const segs = stackSegments(input(b, 4 * H + 600))
    expect(segs.map((s) => s.id)).toEqual(['z', 'x', 'y'])
    const height = segs.reduce((n, s) => n + s.height, 0)
    expect(height).toBeCloseTo(((4 * H + 600) / (5 * H)) * PLOT_H)
    expect(segs[segs.length - 1].top + segs[segs.length - 1].height).toBeCloseTo(BASELINE)
    expect(segs.map((s) => s.hours)).toEqual(['4h 10m', '4h 10m', '4h 10m'])
  })

  it('never draws a segment thinner than one unit', () => {
    const b = selectBreakdown('project', [project('2026-03-03', 'a', 10 * H), project('2026-03-03', 'b', 1)], [])
    const segs = stackSegments(input(b, 10 * H + 1, 10 * H + 3600))
    expect(segs.find((s) => s.id === 'b')!.height).toBe(1)
  })

  it('draws one "Total" segment without a breakdown, none for an empty day', () => {
    const none = selectBreakdown('project', [], [])
    expect(stackSegments(input(none, 2.5 * H))).toEqual([
      { top: BASELINE - PLOT_H / 2, height: PLOT_H / 2, color: 'P', id: null, name: 'Total', hours: '2h 30m', seconds: 2.5 * H },
    ])
    expect(stackSegments(input(none, 0))).toEqual([])
  })

  it('keeps the outline of the full day when it has no item, and is as high as its items when they fall short', () => {
    const b = selectBreakdown('tag', [], [tag('2026-03-09', 't', H)])
    const empty = stackSegments(input(b, 2 * H, 4 * H))
    expect(empty).toEqual([])
    expect(barTop(empty, 2 * H, 4 * H, PLOT_H, BASELINE)).toBe(BASELINE - PLOT_H / 2)
    const short = stackSegments({ ...input(b, 2 * H, 4 * H), date: '2026-03-09' })
    expect(barTop(short, 2 * H, 4 * H, PLOT_H, BASELINE)).toBe(BASELINE - PLOT_H / 4)
  })
})

describe('hover', () => {
  const bars = [{ x: 40, width: 20, height: 10 }, { x: 100, width: 20, height: 0 }]
  it.each([[39, null], [40, 0], [60, 0], [61, null], [110, 1]])('x %i is over bar %s', (x, i) => {
    expect(barAt(x, bars)).toBe(i)
  })
  it('keeps the tooltip 90 px from the edges and 12 px above the pointer', () => {
    expect(tooltipAt(10, 100, 600)).toEqual({ x: 90, y: 88 })
    expect(tooltipAt(590, 5, 600)).toEqual({ x: 510, y: -7 })
    expect(tooltipAt(300, 50, 600)).toEqual({ x: 300, y: 38 })
  })
  it('lists segments longest first', () => {
    const lines = tooltipLines([{ color: 'a', name: 'A', hours: '1h', seconds: 3600 }, { color: 'b', name: 'B', hours: '2h', seconds: 7200 }])
    expect(lines.map((l) => l.name)).toEqual(['B', 'A'])
  })
})

describe('daily chart', () => {
  it('draws a bar per day row with its tooltip texts', () => {
    const chart = dailyChart(
      [{ date: '2026-03-02', totalDuration: 3.5 * H }, { date: '2026-03-03', totalDuration: 4 * H + 600 }],
      selectBreakdown('project', [project('2026-03-02', 'a', 2.5 * H), project('2026-03-02', 'b', H), project('2026-03-03', 'a', 4 * H + 600)], []),
      [{ date: '2026-03-03', totalDuration: 4 * H }],
      'P',
    )
    expect(chart.max).toBe(5 * H)
    expect(chart.grid.map((g) => g.hour)).toEqual([0, 2, 4])
    const [mon, tue] = chart.bars
    expect(mon).toMatchObject({ axisLabel: 'Mar 2', tooltipLabel: 'Mon, Mar 2', hours: '3h 30m', billable: undefined })
    expect(tue).toMatchObject({ hours: '4h 10m', billable: '4h 0m billable' })
    expect(mon.segments.map((s) => s.id)).toEqual(['a', 'b'])
    expect(mon.top).toBeCloseTo(BASELINE - mon.height)
  })
})
