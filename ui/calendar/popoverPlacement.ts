// Where the edit popover opens beside its anchor: below unless the window's bottom is too close, kept
// inside the window, with its arrow pointing at the anchor's centre.

export const POPOVER_WIDTH = 288
const GAP = 8
const MARGIN = 16
const MIN_BELOW = 180
const ARROW_MIN = 12
const ARROW_MAX = POPOVER_WIDTH - 12

export interface AnchorRect {
  left: number
  top: number
  right: number
  bottom: number
  width: number
  height: number
}

export interface PopoverPlacement {
  side: 'below' | 'above'
  left: number
  /** Set below the anchor: the popover's top. */
  top?: number
  /** Set above the anchor: the popover's bottom, from the window's bottom edge. */
  bottom?: number
  /** The arrow's centre from the popover's left edge. */
  arrow: number
}

export function placePopover(anchor: AnchorRect, windowWidth: number, windowHeight: number): PopoverPlacement {
  const below = windowHeight - anchor.bottom - GAP - MARGIN
  const above = anchor.top - GAP - MARGIN
  const side = below < MIN_BELOW && above > below ? 'above' : 'below'
  const centre = anchor.left + anchor.width / 2
  const left = Math.max(MARGIN, Math.min(centre - POPOVER_WIDTH / 2, windowWidth - POPOVER_WIDTH - MARGIN))
  const arrow = Math.max(ARROW_MIN, Math.min(centre - left, ARROW_MAX))
  return side === 'below'
    ? { side, left, top: anchor.bottom + GAP, arrow }
    : { side, left, bottom: windowHeight - anchor.top + GAP, arrow }
}
