import { describe, expect, it } from 'vitest'
import { gridHours, gridY } from './chart'
import { MIN_LABEL_GAP, printGridHours } from './printGrid'

describe('print chart hour lines', () => {
  it.each([3, 11, 24, 48])('a %i-hour scale keeps the usual steps', (hours) => {
    expect(printGridHours(hours * 3600)).toEqual(gridHours(hours * 3600))
  })

  it('a 100-hour scale gets a step whose labels do not touch', () => {
    expect(printGridHours(100 * 3600)).toEqual([0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96])
  })

  it('labels never come closer than their height plus a gap, whatever the scale', () => {
    for (let hours = 1; hours <= 5000; hours++) {
      const max = hours * 3600
      const ys = printGridHours(max).map((h) => gridY(h, max))
      expect(ys[0]).toBe(gridY(0, max))
      for (let i = 1; i < ys.length; i++) expect(ys[i - 1] - ys[i]).toBeGreaterThanOrEqual(MIN_LABEL_GAP - 1e-9)
    }
  })
})
