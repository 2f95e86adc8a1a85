import { describe, expect, it } from 'vitest'
import { collapsedFrame, expandedFrame, toLogicalFrame, type Frame } from './geometry'

describe('widget window geometry', () => {
  it.each<[string, Frame, Frame]>([
    ['the pill at its start place', { x: 20, y: 20, width: 140, height: 30 }, { x: -20, y: -240, width: 220, height: 290 }],
    ['far from the corner', { x: 800, y: 1000, width: 140, height: 30 }, { x: 760, y: 740, width: 220, height: 290 }],
    // a window the system left one pixel wider: the half pixel is rounded, the bottom edge still kept
    ['an odd width', { x: 100, y: 500, width: 141, height: 30 }, { x: 60, y: 240, width: 220, height: 290 }],
  ])('expanding %s grows up and to both sides', (_, from, to) => {
    expect(expandedFrame(from)).toEqual(to)
    expect(to.y + to.height).toBe(from.y + from.height)
  })

  it.each<[Frame, Frame]>([
    [{ x: -20, y: -240, width: 220, height: 290 }, { x: 20, y: 20, width: 140, height: 30 }],
    // the user dragged the open panel elsewhere: the pill lands under its bottom centre
    [{ x: 300, y: 100, width: 220, height: 290 }, { x: 340, y: 360, width: 140, height: 30 }],
  ])('collapsing %o gives %o', (from, to) => expect(collapsedFrame(from)).toEqual(to))

  it.each([
    [{ x: 20, y: 20 }, 1],
    [{ x: 1234, y: 57 }, 2],
    [{ x: -300, y: 900 }, 3],
  ])('expand then collapse at %o (scale %d) puts the pill back where it was', (pos, scale) => {
    const physical = { x: pos.x * scale, y: pos.y * scale }
    const collapsed = toLogicalFrame(physical, { width: 140 * scale, height: 30 * scale }, scale)
    expect(collapsed).toEqual({ ...pos, width: 140, height: 30 })
    const open = expandedFrame(collapsed)
    const back = collapsedFrame(toLogicalFrame({ x: open.x * scale, y: open.y * scale }, { width: 220 * scale, height: 290 * scale }, scale))
    expect(back).toEqual(collapsed)
  })

  it.each([0, -1, Number.NaN])('reads an unusable scale factor (%d) as 1', (scale) =>
    expect(toLogicalFrame({ x: 10, y: 20 }, { width: 140, height: 30 }, scale)).toEqual({ x: 10, y: 20, width: 140, height: 30 }),
  )
})
