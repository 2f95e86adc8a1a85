// The stacked daily bar charts of the reports view, the print view and the dashboard: geometry, scale and
// grid, breakdown selection, segment stacking and the rounded bar outline.
import { formatBillable, formatDate, formatDayMonth, formatHm } from '../core/format'

export const CHART_W = 600
export const CHART_H = 180
export const LEFT = 28
export const TOP = 10
export const BOTTOM_BAND = 18
export const PLOT_H = CHART_H - TOP - BOTTOM_BAND // 152
export const BASELINE = TOP + PLOT_H // 162

export const hoursLabel = formatHm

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

export function gridY(hour: number, max: number, top = TOP, plotHeight = PLOT_H): number {
  return top + plotHeight - (hour / (max / 3600)) * plotHeight
}

/** Label size in chart units that renders between 7 and 16 pixels at the drawn width (8 while unknown). */
export function labelSize(drawnWidth: number, chartWidth: number): number {
  if (!(drawnWidth > 0)) return 8
  const g = drawnWidth / chartWidth
  return Math.min(16, Math.max(7, 11 * g ** 0.35)) / g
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

export type BreakdownMode = 'project' | 'tag'

export const NO_COLOR = '#94a3b8'

export interface DayProjectRow {
  date: string
  projectId: string | null
  projectName: string | null
  projectColor: string | null
  totalDuration: number
}

export interface DayTagRow {
  date: string
  tagId: string
  tagName: string
  tagColor: string
  totalDuration: number
}

export interface BreakdownItem {
  date: string
  id: string | null
  name: string
  color: string
  seconds: number
}

export interface Breakdown {
  items: BreakdownItem[]
  /** Item ids by their period total, most first; ties in order of first appearance. */
  order: (string | null)[]
}

/** The rows that stack the bars: project rows, or tag rows in tag mode when there are any. */
export function selectBreakdown(mode: BreakdownMode, byProject: readonly DayProjectRow[], byTag: readonly DayTagRow[]): Breakdown {
  const items: BreakdownItem[] =
    mode === 'tag' && byTag.length
      ? byTag.map((r) => ({ date: r.date, id: r.tagId, name: r.tagName, color: r.tagColor, seconds: r.totalDuration }))
      : byProject.map((r) => ({
          date: r.date, id: r.projectId, name: r.projectName ?? 'No project', color: r.projectColor ?? NO_COLOR, seconds: r.totalDuration,
        }))
  const totals = new Map<string | null, number>()
  for (const i of items) totals.set(i.id, (totals.get(i.id) ?? 0) + i.seconds)
  // Map keeps insertion order and the sort is stable, so ties stay in order of first appearance.
  const order = [...totals.entries()].sort((a, b) => b[1] - a[1]).map(([id]) => id)
  return { items, order }
}

/** Whether the "Project" / "Tag" switch is offered. */
export const canSwitchBreakdown = (byProject: readonly unknown[], byTag: readonly unknown[]) => byProject.length > 0 && byTag.length > 0

export interface Segment {
  top: number
  height: number
  color: string
  id: string | null
  name: string
  hours: string
  seconds: number
}

export interface StackInput {
  /** the day's total, seconds */
  total: number
  /** scale maximum, seconds */
  max: number
  plotHeight: number
  /** y of the plot's baseline */
  baseline: number
  date: string
  breakdown: Breakdown
  /** colour of the single "Total" segment when there is no breakdown */
  primary: string
}

/** Items grouped by date once per breakdown, so that stacking every bar stays linear. */
const byDateCache = new WeakMap<Breakdown, Map<string, BreakdownItem[]>>()
function itemsOn(breakdown: Breakdown, date: string): BreakdownItem[] {
  let map = byDateCache.get(breakdown)
  if (!map) {
    map = new Map()
    for (const i of breakdown.items) {
      const list = map.get(i.date)
      if (list) list.push(i)
      else map.set(i.date, [i])
    }
    byDateCache.set(breakdown, map)
  }
  return map.get(date) ?? []
}

/**
 * A bar's segments, top segment first. The item with the largest period total sits on top; items that add
 * up to more than the day's total are scaled down to it; no segment is thinner than one unit.
 */
export function stackSegments({ total, max, plotHeight, baseline, date, breakdown, primary }: StackInput): Segment[] {
  if (total <= 0) return []
  if (!breakdown.items.length) {
    const height = (total / max) * plotHeight
    return [{ top: baseline - height, height, color: primary, id: null, name: 'Total', hours: hoursLabel(total), seconds: total }]
  }
  const rank = new Map(breakdown.order.map((id, i) => [id, i]))
  const day = itemsOn(breakdown, date)
    .filter((i) => i.seconds > 0)
    .sort((a, b) => (rank.get(b.id) ?? 0) - (rank.get(a.id) ?? 0))
  const sum = day.reduce((n, i) => n + i.seconds, 0)
  const scale = sum > total ? total / sum : 1
  let y = baseline
  const segments = day.map((i) => {
    const height = Math.max(1, ((i.seconds * scale) / max) * plotHeight)
    y -= height
    return { top: y, height, color: i.color, id: i.id, name: i.name, hours: hoursLabel(i.seconds), seconds: i.seconds }
  })
  return segments.reverse()
}

/** Top of a bar's outline: its highest segment, or the day total's top when it has none. */
export function barTop(segments: readonly Segment[], total: number, max: number, plotHeight: number, baseline: number): number {
  return segments.length ? segments[0].top : baseline - (total / max) * plotHeight
}

/** A "YYYY-MM-DD" date as local midnight. */
export function localDate(date: string): Date {
  const [y, m, d] = date.split('-').map(Number)
  return new Date(y, m - 1, d)
}


export interface DailyBar {
  date: string
  total: number
  /** left edge */
  x: number
  width: number
  /** top of the outline */
  top: number
  /** drawn height of the day total */
  height: number
  segments: Segment[]
  labelled: boolean
  axisLabel: string
  tooltipLabel: string
  hours: string
  billable?: string
}

export interface DailyChart {
  max: number
  grid: { hour: number; y: number }[]
  bars: DailyBar[]
}

/** The reports view's daily chart: one bar per day row, stacked by the breakdown. */
export function dailyChart(
  days: readonly { date: string; totalDuration: number }[],
  breakdown: Breakdown,
  billableByDay: readonly { date: string; totalDuration: number }[],
  primary: string,
): DailyChart {
  const max = scaleMax(days.map((d) => d.totalDuration))
  const slots = barSlots(days.length)
  const billable = new Map(billableByDay.map((d) => [d.date, d.totalDuration]))
  const bars = days.map((d, i): DailyBar => {
    const total = d.totalDuration
    const segments = stackSegments({ total, max, plotHeight: PLOT_H, baseline: BASELINE, date: d.date, breakdown, primary })
    const day = localDate(d.date)
    const billableSeconds = billable.get(d.date) ?? 0
    return {
      date: d.date,
      total,
      x: slots[i].x,
      width: slots[i].width,
      top: barTop(segments, total, max, PLOT_H, BASELINE),
      height: (total / max) * PLOT_H,
      segments,
      labelled: slots[i].labelled,
      axisLabel: formatDayMonth(day),
      tooltipLabel: formatDate(day),
      hours: hoursLabel(total),
      billable: formatBillable(billableSeconds),
    }
  })
  return { max, grid: gridHours(max).map((hour) => ({ hour, y: gridY(hour, max) })), bars }
}
