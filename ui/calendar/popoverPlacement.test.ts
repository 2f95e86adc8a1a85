import { describe, expect, it } from 'vitest'
import { placePopover } from './popoverPlacement'

const rect = (left: number, top: number, width: number, height: number) => ({ left, top, width, height, right: left + width, bottom: top + height })

describe('popover placement', () => {
  it.each([
    // anchor, window → side, left, top/bottom, arrow
    ['in the middle: below, centred', rect(400, 200, 160, 64), 1280, 800, { side: 'below', left: 336, top: 272, arrow: 144 }],
    ['near the bottom: above', rect(400, 650, 160, 64), 1280, 800, { side: 'above', left: 336, bottom: 158, arrow: 144 }],
    ['near the left edge: kept 16 px in, the arrow follows', rect(0, 100, 40, 64), 1280, 800, { side: 'below', left: 16, top: 172, arrow: 12 }],
    ['near the right edge', rect(1240, 100, 40, 64), 1280, 800, { side: 'below', left: 976, top: 172, arrow: 276 }],
    // little room either way: below wins unless above has more
    ['a short window with more room below', rect(100, 20, 100, 64), 1280, 200, { side: 'below', left: 16, top: 92, arrow: 134 }],
  ] as const)('%s', (_, anchor, w, h, expected) => expect(placePopover(anchor, w, h)).toEqual(expected))
})
