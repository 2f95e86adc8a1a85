// The hour grid of the week and day views: where an item stands, how overlapping items share a day's
// column, and how a dragged edge turns into a time. Pure functions of their arguments and the local zone.
import { formatHour, instantAt } from '../core/format'
import { addDays, localDayStart, parts } from './dates'

export const HOUR_HEIGHT = 64
// The grid holds the whole day and scrolls; it opens at OPEN_HOUR, or earlier when the period has an
// earlier item, so nothing recorded at dawn is squeezed against an edge.
export const FIRST_HOUR = 0
export const END_HOUR = 24
export const OPEN_HOUR = 7
export const GRID_HEIGHT = (END_HOUR - FIRST_HOUR) * HOUR_HEIGHT
export const SNAP = HOUR_HEIGHT / 4
export const MIN_RESIZED_HEIGHT = 16
export const MIN_PREVIEW_HEIGHT = 16
export const GUTTER = 44
export const MIN_BLOCK = { week: 22, day: 28 } as const

export type TimelineVariant = keyof typeof MIN_BLOCK

export interface CalendarItem {
  type: 'actual' | 'scheduled'
  id: string
  startTime: string
  /** Absent while the timer runs. */
  endTime?: string | null
  duration?: number | null
  description?: string | null
  projectId?: string | null
  project?: { name: string; color: string } | null
}

/** One day's part of an item: an item that runs past midnight has a part on each day it touches. */
export interface Placement {
  item: CalendarItem
  date: string
  startHours: number
  endHours: number
  /** The item starts before this day (its top edge is not its start). */
  continued: boolean
  /** The item goes on after this day. */
  continues: boolean
}

export interface CalendarBlock {
  id: string
  top: number
  height: number
  /** Percent of the day column. */
  left: number
  width: number
}


/** The item's end instant in ms: start + duration, else its end, else `now` (a running timer). */
export function itemEndMs(item: CalendarItem, now: number): number {
  const start = Date.parse(item.startTime)
  if (item.duration && item.duration > 0) return start + item.duration * 1000
  if (item.endTime) return Date.parse(item.endTime)
  return Math.max(start, now)
}

/** Local wall-clock hours of an instant within the day that begins at `dayStart` (24 at its end). */
function clockHours(ms: number, dayStart: number, nextDayStart: number): number {
  if (ms <= dayStart) return 0
  if (ms >= nextDayStart) return 24
  const d = new Date(ms)
  return d.getHours() + d.getMinutes() / 60 + d.getSeconds() / 3600
}

/** The parts of `items` that fall on each of `dates`, clipped to the grid's hours. */
export function placeItems(items: CalendarItem[], dates: string[], now: number): Placement[] {
  const days = dates.map((date) => ({ date, from: localDayStart(date).getTime(), to: localDayStart(addDays(date, 1)).getTime() }))
  const out: Placement[] = []
  for (const item of items) {
    const start = Date.parse(item.startTime)
    if (Number.isNaN(start)) continue
    const end = itemEndMs(item, now)
    for (const day of days) {
      // an item of no length belongs to the day it starts on
      const touches = end > start ? start < day.to && end > day.from : start >= day.from && start < day.to
      if (!touches) continue
      const startHours = Math.max(clockHours(start, day.from, day.to), FIRST_HOUR)
      const endHours = Math.min(Math.max(clockHours(end, day.from, day.to), startHours + 0.01), END_HOUR)
      out.push({ item, date: day.date, startHours, endHours, continued: start < day.from, continues: end > day.to })
    }
  }
  return out
}

/** Side-by-side columns for one day's placements: clusters of overlapping items share the width. */
export function layoutDay(placements: Placement[], minHeight: number): Map<Placement, CalendarBlock> {
  const sorted = [...placements].sort((a, b) => a.startHours - b.startHours || b.endHours - a.endHours)
  const blocks = new Map<Placement, CalendarBlock>()
  let cluster: { items: Placement[]; column: number[]; columns: number[] } | null = null
  let clusterEnd = -Infinity
  const close = () => {
    if (!cluster) return
    const width = 100 / cluster.columns.length
    cluster.items.forEach((p, i) => {
      blocks.set(p, {
        id: p.item.id,
        top: (p.startHours - FIRST_HOUR) * HOUR_HEIGHT,
        height: Math.max((p.endHours - p.startHours) * HOUR_HEIGHT, minHeight),
        left: cluster!.column[i] * width,
        width,
      })
    })
  }
  for (const p of sorted) {
    if (!cluster || p.startHours >= clusterEnd) {
      close()
      cluster = { items: [], column: [], columns: [] }
      clusterEnd = p.endHours
    } else {
      clusterEnd = Math.max(clusterEnd, p.endHours)
    }
    let col = cluster.columns.findIndex((end) => end <= p.startHours)
    if (col < 0) {
      col = cluster.columns.length
      cluster.columns.push(p.endHours)
    } else {
      cluster.columns[col] = p.endHours
    }
    cluster.items.push(p)
    cluster.column.push(col)
  }
  close()
  return blocks
}

export const snap = (x: number) => Math.round(x / SNAP) * SNAP

export type Edge = 'top' | 'bottom'
/** What a drag holds: one edge (a resize) or the whole block (a move). */
export type Grip = Edge | 'body'

/** The block's top and height while its `edge` is dragged `delta` pixels from where it stood. */
export function resized(edge: Edge, top: number, height: number, delta: number): { top: number; height: number } {
  if (edge === 'top') {
    const bottom = top + height
    const newTop = Math.min(Math.max(snap(top + delta), 0), bottom - MIN_RESIZED_HEIGHT)
    return { top: newTop, height: bottom - newTop }
  }
  return { top, height: Math.min(Math.max(snap(height + delta), MIN_RESIZED_HEIGHT), GRID_HEIGHT - top) }
}

/** The block's top while its body is dragged `delta` pixels: snapped like an edge, kept whole on the grid. */
export function moved(top: number, height: number, delta: number): number {
  return Math.min(Math.max(snap(top + delta), 0), Math.max(GRID_HEIGHT - height, 0))
}

/** The local clock time at a pixel of the grid, as hours and minutes (seconds are 0). */
export function clockAt(pixels: number): { hour: number; minute: number } {
  const hours = pixels / HOUR_HEIGHT + FIRST_HOUR
  let hour = Math.floor(hours)
  let minute = Math.round((hours - hour) * 60)
  if (minute === 60) {
    hour += 1
    minute = 0
  }
  return { hour, minute }
}

/** The instant (ISO text) of a pixel of the grid on a local date. */
export function instantAtPixel(date: string, pixels: number): string {
  const { hour, minute } = clockAt(pixels)
  return instantAt(parts(date), `${hour}:${minute}`)
}

/**
 * The times a finished resize sends. Only the dragged edge moves: the other keeps the item's stored
 * time, because the drawn edge may be clipped at the grid's ends or stretched to the smallest height.
 */
export function resizedTimes(placement: Placement, edge: Edge, top: number, height: number, now: number): { startTime: string; endTime: string } {
  const { item, date } = placement
  const storedEnd = new Date(itemEndMs(item, now)).toISOString()
  if (edge === 'top') return { startTime: instantAtPixel(date, top), endTime: storedEnd }
  return { startTime: new Date(Date.parse(item.startTime)).toISOString(), endTime: instantAtPixel(date, top + height) }
}

/**
 * The times a finished move sends: the block's new start on `date` (its own day unless carried to another
 * day of the week) and its stored length, so a move never changes the duration. A part continued from the day before moves its start by the dragged distance, since its
 * drawn top is midnight and not its start.
 */
export function movedTimes(placement: Placement, top: number, now: number, date = placement.date): { startTime: string; endTime: string } {
  const { item } = placement
  const start = Date.parse(item.startTime)
  const length = itemEndMs(item, now) - start
  const days = localDayStart(date).getTime() - localDayStart(placement.date).getTime()
  const from = placement.continued
    ? start + days + ((top - (placement.startHours - FIRST_HOUR) * HOUR_HEIGHT) / HOUR_HEIGHT) * 3600_000
    : Date.parse(instantAtPixel(date, top))
  return { startTime: new Date(from).toISOString(), endTime: new Date(from + length).toISOString() }
}

/** Where the grid opens: OPEN_HOUR, or the whole hour of the period's earliest drawn start if earlier. */
export function openingScroll(placements: Placement[]): number {
  const earliest = placements.reduce((h, p) => (p.continued ? h : Math.min(h, p.startHours)), OPEN_HOUR)
  return (Math.floor(earliest) - FIRST_HOUR) * HOUR_HEIGHT
}

/** The hour label of a grid line, on the clock the entry list writes times with: "09:00", or "9 AM". */
export const hourLabel = (hour: number, locale?: string) => formatHour(hour, locale)

/** The hovered hour, rounded down to the half hour (the ghost's top). */
export const ghostHours = (offset: number) => Math.floor((offset / HOUR_HEIGHT + FIRST_HOUR) * 2) / 2

/** The whole hour under a click. */
export const clickedHour = (offset: number) => Math.min(Math.floor(offset / HOUR_HEIGHT) + FIRST_HOUR, END_HOUR - 1)

/** Pixels from the grid's top of a local clock time "HH:MM". */
export function clockPixels(clock: string): number {
  const [h = 0, m = 0] = clock.split(':').map(Number)
  return (h + m / 60 - FIRST_HOUR) * HOUR_HEIGHT
}

/** The preview of a block being planned: its top and height from the form's start and end. */
export function previewBox(start: string, end: string): { top: number; height: number } {
  const top = clockPixels(start)
  return { top, height: Math.max(clockPixels(end) - top, MIN_PREVIEW_HEIGHT) }
}

/** Where the current-time line stands, or null outside the grid's hours. */
export function nowLine(now: Date): number | null {
  const h = now.getHours()
  if (h < FIRST_HOUR || h >= END_HOUR) return null
  return (h + now.getMinutes() / 60 - FIRST_HOUR) * HOUR_HEIGHT
}


