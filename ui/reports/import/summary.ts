// Figures over the entries of a file, shown before anything is sent.
import type { ImportEntry, ImportMapping } from './types'

export interface ImportFigures {
  validCount: number
  skippedCount: number
  /** Whole seconds, each entry's fraction summed before rounding. */
  totalSeconds: number
  billableSeconds: number
  /** Earliest start and latest end (a missing end counts as its start), as instants; null without valid entries. */
  range: { from: number; to: number } | null
  linkCount: number
}

export function figuresOf(entries: ImportEntry[]): ImportFigures {
  let validCount = 0
  let total = 0
  let billable = 0
  let from = Infinity
  let to = -Infinity
  let linkCount = 0
  for (const e of entries) {
    if (!e.valid) continue
    validCount++
    linkCount += e.links.length
    const start = e.startMs ?? NaN
    if (e.endMs !== null) {
      const seconds = Math.max(0, (e.endMs - start) / 1000)
      total += seconds
      if (e.billable) billable += seconds
    }
    // texts with different offsets do not sort as text, so the range compares instants
    from = Math.min(from, start)
    to = Math.max(to, e.endMs ?? start)
  }
  return {
    validCount,
    skippedCount: entries.length - validCount,
    totalSeconds: Math.round(total),
    billableSeconds: Math.round(billable),
    range: validCount ? { from, to } : null,
    linkCount,
  }
}

export const creations = (mappings: ImportMapping[]) => mappings.filter((m) => m.action === 'create').length

/** Instances that links of the file name (valid rows or not) but the user has not set up. */
export function unconfiguredInstances(instanceIds: string[], configured: ReadonlySet<string>): string[] {
  return instanceIds.filter((id) => !configured.has(id))
}
