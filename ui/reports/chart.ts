// Geometry of the daily stacked bar chart (600 × 180 units), shared by the report views.
export const CHART_W = 600
export const CHART_H = 180
export const LEFT = 28
export const TOP = 10
export const BOTTOM_BAND = 18
export const PLOT_H = CHART_H - TOP - BOTTOM_BAND // 152
export const BASELINE = TOP + PLOT_H // 162

export function hoursLabel(seconds: number): string {
  const h = Math.floor(seconds / 3600)
  const m = Math.floor((seconds % 3600) / 60)
  return m > 0 ? `${h}h ${m}m` : `${h}h`
}

/** Scale maximum: the largest day total (at least one second) rounded up to whole hours, in seconds. */
export function scaleMax(totals: number[]): number {
  const largest = Math.max(1, ...totals)
  return Math.ceil(largest / 3600) * 3600
}

export function gridHours(max: number): number[] {
  const hours = max / 3600
  const step = hours <= 4 ? 1 : hours <= 12 ? 2 : 4
  const lines: number[] = []
  for (let h = 0; h <= hours; h += step) lines.push(h)
  return lines
}

export function gridY(hour: number, max: number): number {
  return TOP + PLOT_H - (hour / (max / 3600)) * PLOT_H
}

export interface BarSlot {
  x: number
  width: number
  labelled: boolean
}

export function barSlots(n: number): BarSlot[] {
  const count = Math.max(1, n)
  const slot = (CHART_W - LEFT) / count
  const width = Math.min(32, Math.max(4, 0.75 * slot))
  const every = Math.max(1, Math.ceil(n / 6))
  return Array.from({ length: n }, (_, i) => ({
    x: LEFT + slot * i + (slot - width) / 2,
    width,
    labelled: i % every === 0 || i === n - 1,
  }))
}

/** Outline of a rectangle with quarter-curve corners on the chosen ends. */
export function segPath(x: number, y: number, w: number, h: number, radius: number, roundTop: boolean, roundBottom: boolean): string {
  const r = Math.max(0, Math.min(radius, h / 2, w / 2))
  const t = roundTop ? r : 0
  const b = roundBottom ? r : 0
  return [
    `M${x},${y + t}`,
    t ? `Q${x},${y} ${x + t},${y}` : '',
    `L${x + w - t},${y}`,
    t ? `Q${x + w},${y} ${x + w},${y + t}` : '',
    `L${x + w},${y + h - b}`,
    b ? `Q${x + w},${y + h} ${x + w - b},${y + h}` : '',
    `L${x + b},${y + h}`,
    b ? `Q${x},${y + h} ${x},${y + h - b}` : '',
    'Z',
  ]
    .filter(Boolean)
    .join(' ')
}

export interface PrintSegment {
  y: number
  height: number
  color: string
}

/** Print-view stacking: longest segment at the bottom, each at least one unit high, no scaling to the total. */
export function printSegments(segments: { duration: number; color: string }[], max: number): PrintSegment[] {
  const sorted = [...segments].sort((a, b) => b.duration - a.duration)
  let y = BASELINE
  return sorted.map((s) => {
    const height = Math.max(1, (s.duration / max) * PLOT_H)
    y -= height
    return { y, height, color: s.color }
  })
}
