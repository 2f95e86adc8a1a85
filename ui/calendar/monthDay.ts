// What a month cell shows of its day.
import type { CalendarDay } from '../core/records'

export interface DayChip {
  name: string
  color: string
  duration: number
  planned: boolean
}

/** The recorded projects, then the planned ones. */
export function dayChips(day: CalendarDay | null | undefined): DayChip[] {
  if (!day) return []
  return [
    ...(day.projects ?? []).map((p) => ({ ...p, planned: false })),
    ...(day.scheduledProjects ?? []).map((p) => ({ ...p, planned: true })),
  ]
}
