import { describe, expect, it } from 'vitest'
import { barSlots, gridHours, hoursLabel, printSegments, scaleMax, segPath, BASELINE } from './chart'

describe('chart geometry', () => {
  it('rounds the scale up to whole hours and picks the grid step', () => {
    const max = scaleMax([4 * 3600 + 600])
    expect(max).toBe(5 * 3600)
    expect(gridHours(max)).toEqual([0, 2, 4])
    expect(gridHours(scaleMax([0]))).toEqual([0, 1])
    expect(gridHours(13 * 3600)).toEqual([0, 4, 8, 12])
  })

  it('labels every bar up to six days, then every ⌈n/6⌉-th and the last', () => {
    expect(barSlots(6).every((b) => b.labelled)).toBe(true)
    expect(barSlots(13).map((b, i) => (b.labelled ? i : -1)).filter((i) => i >= 0)).toEqual([0, 3, 6, 9, 12])
    expect(barSlots(1)[0].width).toBe(32)
    expect(barSlots(200)[0].width).toBe(4)
  })

  it('formats hours labels', () => {
    expect(hoursLabel(3600)).toBe('1h')
    expect(hoursLabel(5400)).toBe('1h 30m')
    expect(hoursLabel(59)).toBe('0h')
  })

  it('stacks the longest print segment at the bottom with a one-unit minimum', () => {
    const segs = printSegments([{ duration: 60, color: 'a' }, { duration: 3600, color: 'b' }, { duration: 0, color: 'c' }], 3600)
    expect(segs.map((s) => s.color)).toEqual(['b', 'a', 'c'])
    expect(segs[0].y + segs[0].height).toBe(BASELINE)
    expect(segs[0].height).toBe(152)
    expect(segs[2].height).toBe(1)
  })

  it('clamps the corner radius to the shape', () => {
    expect(segPath(0, 0, 10, 4, 5, true, true)).toContain('Q0,0 2,0')
    expect(segPath(0, 0, 10, 20, 5, false, false)).not.toContain('Q')
  })
})
