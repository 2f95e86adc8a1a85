// Geometry of the dashboard's week chart (500 × 200 units), on the shared scale, grid and stacking.
import { formatBillable, formatWeekday } from '../../core/format'
import { barTop, gridHours, gridY, hoursLabel, localDate, scaleMax, stackSegments, type Breakdown, type Segment } from '../../reports/chart'
import type { WeekBar } from './dashboard'

export const WEEK_W = 500
export const WEEK_H = 200
export const WEEK_LEFT = 28
export const WEEK_TOP = 24
export const WEEK_BOTTOM = 22
export const WEEK_PLOT_H = WEEK_H - WEEK_TOP - WEEK_BOTTOM // 154
export const WEEK_BASELINE = WEEK_TOP + WEEK_PLOT_H // 178

export interface WeekChartBar extends WeekBar {
  /** the slot's left edge and width */
  slotX: number
  slotW: number
  x: number
  width: number
  top: number
  height: number
  radius: number
  segments: Segment[]
  hours: string
  tooltipLabel: string
  billable?: string
}

export function weekChart(bars: readonly WeekBar[], breakdown: Breakdown, billable: ReadonlyMap<string, number>, primary: string) {
  const n = Math.max(1, bars.length)
  const slot = (WEEK_W - WEEK_LEFT) / n
  const width = Math.min(44, slot * 0.6)
  const max = scaleMax(bars.map((b) => b.value))
  const drawn = bars.map((b, i): WeekChartBar => {
    const segments = stackSegments({
      total: b.value, max, plotHeight: WEEK_PLOT_H, baseline: WEEK_BASELINE, date: b.date, breakdown, primary,
    })
    return {
      ...b,
      slotX: WEEK_LEFT + slot * i,
      slotW: slot,
      x: WEEK_LEFT + slot * i + (slot - width) / 2,
      width,
      top: barTop(segments, b.value, max, WEEK_PLOT_H, WEEK_BASELINE),
      height: (b.value / max) * WEEK_PLOT_H,
      radius: width > 16 ? 8 : 4,
      segments,
      hours: hoursLabel(b.value),
      tooltipLabel: formatWeekday(localDate(b.date)),
      billable: formatBillable(billable.get(b.date) ?? 0),
    }
  })
  return { max, grid: gridHours(max).map((hour) => ({ hour, y: gridY(hour, max, WEEK_TOP, WEEK_PLOT_H) })), bars: drawn }
}
