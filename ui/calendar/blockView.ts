// What one block on the hour grid shows, worked out once per layout: a week holds hundreds of blocks, and
// plain data drawn by one list component costs far less than a component with its own state per block.
import { blockColors } from './blockColors'
import { formatTime } from '../core/format'
import type { CalendarBlock, Placement, TimelineVariant } from './timeline'

export interface BlockView {
  key: string
  placement: Placement
  block: CalendarBlock
  planned: boolean
  /** A running entry has no end to move, and its start belongs to the timer bar. */
  resizable: boolean
  title: string
  project: string
  startText: string
  endText: string
  /** What a screen reader hears for a recorded entry (a planned one reads its visible text). */
  label: string
  /** The planned block's extra text for screen readers. */
  plannedDetail: string
  style: Record<string, string>
}

/**
 * The block being dragged, as a column draws it: its top and height so far; `view` when it came from
 * another day's column (a move across the week), `origin` on the column it left, which shows it faded.
 */
export interface LiveBlock {
  key: string
  top: number
  height: number
  view?: BlockView
  origin?: boolean
}

export function blockView(placement: Placement, block: CalendarBlock, variant: TimelineVariant, dark: boolean): BlockView {
  const item = placement.item
  const planned = item.type === 'scheduled'
  const running = item.type === 'actual' && !item.endTime
  const inset = variant === 'week' ? 1 : 2
  const colors = blockColors(item.project?.color, planned, dark)
  const startText = formatTime(item.startTime)
  const endText = item.endTime ? formatTime(item.endTime) : ''
  const project = item.project?.name || 'No project'
  const description = item.description || 'No description'
  const kind = planned ? 'Planned' : running ? 'Running entry' : 'Entry'
  return {
    key: `${item.type}:${item.id}`,
    placement,
    block,
    planned,
    resizable: !running,
    title: variant === 'week' ? item.description || item.project?.name || '–' : description,
    project,
    startText,
    endText,
    label: `${kind}: ${description}, ${project}, ${startText}${endText ? ` – ${endText}` : ''}`,
    plannedDetail: `, ${project}, ${startText} – ${endText}`,
    style: {
      left: `calc(${block.left}% + ${inset}px)`,
      width: `calc(${block.width}% - ${2 * inset}px)`,
      backgroundColor: colors.backgroundColor,
      color: colors.color,
      borderColor: planned ? colors.borderColor : 'transparent',
      borderStyle: planned ? 'dashed' : 'solid',
      borderWidth: planned ? `${inset}px` : '0',
    },
  }
}

/** The text lines under the title at a drawn height (it changes while an edge is dragged). */
export function blockLines(view: BlockView, variant: TimelineVariant, height: number): string[] {
  if (variant === 'week') return height >= 36 ? [view.startText] : []
  const lines: string[] = []
  if (height >= 44) lines.push(`${view.planned ? 'Planned ' : ''}${view.project}`)
  if (height >= 60) lines.push(view.endText ? `${view.startText} – ${view.endText}` : view.startText)
  return lines
}

/** Smaller corners on short blocks. */
export function radiusClass(variant: TimelineVariant, height: number): string {
  if (variant === 'week') return height < 16 ? 'rounded-sm' : 'rounded-md'
  return height < 20 ? 'rounded-sm' : height < 32 ? 'rounded-md' : 'rounded-lg'
}
