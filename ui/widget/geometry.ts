// Where the widget window goes when its panel opens or closes. The panel grows upward around the
// pill, so the pill's bottom edge and horizontal centre stay put on screen.

export interface Size {
  width: number
  height: number
}

export interface Frame extends Size {
  x: number
  y: number
}

export const COLLAPSED_SIZE: Size = { width: 140, height: 30 }
export const EXPANDED_SIZE: Size = { width: 220, height: 290 }

/** The host reports outer position and size in physical pixels; moving and sizing take logical ones. */
export function toLogicalFrame(position: { x: number; y: number }, size: Size, scaleFactor: number): Frame {
  const scale = Number.isFinite(scaleFactor) && scaleFactor > 0 ? scaleFactor : 1
  return {
    x: Math.round(position.x / scale),
    y: Math.round(position.y / scale),
    width: Math.round(size.width / scale),
    height: Math.round(size.height / scale),
  }
}

export function expandedFrame(from: Frame): Frame {
  return {
    x: from.x - Math.round((EXPANDED_SIZE.width - from.width) / 2),
    y: from.y - (EXPANDED_SIZE.height - from.height),
    ...EXPANDED_SIZE,
  }
}

export function collapsedFrame(from: Frame): Frame {
  return {
    x: from.x + Math.round((from.width - COLLAPSED_SIZE.width) / 2),
    y: from.y + (from.height - COLLAPSED_SIZE.height),
    ...COLLAPSED_SIZE,
  }
}
