// Which bar of a stacked bar chart the pointer is over, and where its tooltip stands.
import { computed, ref, shallowRef, type Ref } from 'vue'

export interface HoverBar {
  /** left edge, chart units */
  x: number
  width: number
  /** drawn height; a bar without height gets no highlight and no tooltip */
  height: number
}

export interface TooltipLine {
  color: string
  name: string
  hours: string
}

export interface TooltipContent {
  title: string
  total: string
  billable?: string
  lines: TooltipLine[]
}

/** The first bar whose horizontal extent holds x (chart units), else null. */
export function barAt(x: number, bars: readonly HoverBar[]): number | null {
  const i = bars.findIndex((b) => x >= b.x && x <= b.x + b.width)
  return i < 0 ? null : i
}

export const TOOLTIP_MARGIN = 90
export const TOOLTIP_LIFT = 12

/** The tooltip's bottom centre in pixels of the chart container: above the pointer, kept off the edges. */
export function tooltipAt(px: number, py: number, containerWidth: number): { x: number; y: number } {
  const x = Math.min(Math.max(px, TOOLTIP_MARGIN), Math.max(TOOLTIP_MARGIN, containerWidth - TOOLTIP_MARGIN))
  return { x, y: py - TOOLTIP_LIFT }
}

/** The segments of a tooltip, longest first. */
export function tooltipLines<S extends TooltipLine & { seconds: number }>(segments: readonly S[]): TooltipLine[] {
  return [...segments].sort((a, b) => b.seconds - a.seconds).map(({ color, name, hours }) => ({ color, name, hours }))
}

/** The tooltip of a day's stacked bar: its date, total, billable time and segments. */
export function barTooltip<S extends TooltipLine & { seconds: number }>(bar: {
  tooltipLabel: string
  hours: string
  billable?: string
  segments: readonly S[]
}): TooltipContent {
  return { title: bar.tooltipLabel, total: bar.hours, billable: bar.billable, lines: tooltipLines(bar.segments) }
}

/**
 * Hover state of a chart drawn `chartWidth` units wide inside the element that receives the pointer events.
 * `content` builds the tooltip of a bar that has height.
 */
export function useChartHover<B extends HoverBar>(bars: Ref<readonly B[]>, content: (bar: B) => TooltipContent, chartWidth: number) {
  const hovered = ref<number | null>(null)
  const position = shallowRef({ x: 0, y: 0 })

  const visible = computed(() => {
    const i = hovered.value
    const bar = i === null ? undefined : bars.value[i]
    return bar && bar.height > 0 ? bar : null
  })
  const tooltip = computed(() => (visible.value ? content(visible.value) : null))

  function onPointerMove(ev: PointerEvent) {
    const el = ev.currentTarget as HTMLElement | null
    if (!el) return
    const rect = el.getBoundingClientRect()
    if (!(rect.width > 0)) return
    const px = ev.clientX - rect.left
    const py = ev.clientY - rect.top
    hovered.value = barAt((px / rect.width) * chartWidth, bars.value)
    position.value = tooltipAt(px, py, rect.width)
  }

  function onPointerLeave() {
    hovered.value = null
  }

  return { hovered, visible, tooltip, position, onPointerMove, onPointerLeave }
}
