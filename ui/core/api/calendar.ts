// The calendar: the month report of daily totals and the planned blocks (scheduled entries).
import type { CalendarMonth, ScheduledEntry, ScheduledEntryWrite } from '../records'
import { apiFetch } from './client'

/** The month's days in the viewer's time zone (the client sends it); the member only when one is chosen. */
export async function calendarMonth(year: number, month: number, memberId?: string | null): Promise<CalendarMonth> {
  const res = await apiFetch<CalendarMonth | null>('/api/reports/calendar', { query: { year, month, memberId: memberId || undefined } })
  return { year: res?.year ?? year, month: res?.month ?? month, days: res?.days ?? [] }
}

export interface ScheduledQuery {
  /** ISO instants: planned blocks that start in between are listed. */
  from: string
  to: string
  memberId?: string | null
}

const scheduledUrl = (id: string) => `/api/scheduled-entries/${encodeURIComponent(id)}`

export async function listScheduled({ from, to, memberId }: ScheduledQuery): Promise<ScheduledEntry[]> {
  const res = await apiFetch<{ entries?: ScheduledEntry[] } | null>('/api/scheduled-entries', {
    query: { from, to, memberId: memberId || undefined },
  })
  return res?.entries ?? []
}

export const createScheduled = (body: ScheduledEntryWrite) => apiFetch<ScheduledEntry>('/api/scheduled-entries', { method: 'POST', body })

export const updateScheduled = (id: string, body: ScheduledEntryWrite) =>
  apiFetch<ScheduledEntry>(scheduledUrl(id), { method: 'PUT', body })

export async function deleteScheduled(id: string): Promise<void> {
  await apiFetch(scheduledUrl(id), { method: 'DELETE' })
}
