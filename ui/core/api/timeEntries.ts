// Time entries: the paged list, daily totals, suggestions, and creating, changing, deleting and
// linking single entries.
import type { DailyTotal, EntryPage, EntrySuggestion, TimeEntry, TimeEntryLink, TimeEntryWrite } from '../records'
import { apiFetch } from './client'
import { integrationsApi } from './integrations'

export interface EntryQuery {
  from?: string
  to?: string
  limit?: number
  offset?: number
  projectId?: string
  tagId?: string
  memberId?: string
}

const entryUrl = (id: string) => `/api/time-entries/${encodeURIComponent(id)}`

/** Parameters that are absent or empty are left out of the address. */
function present<Q extends object>(query: Q): Partial<Q> {
  return Object.fromEntries(Object.entries(query).filter(([, v]) => v !== undefined && v !== null && v !== '')) as Partial<Q>
}

export async function listEntries(query: EntryQuery): Promise<EntryPage> {
  const page = await apiFetch<EntryPage | null>('/api/time-entries', { query: present(query) })
  return { entries: page?.entries ?? [], total: page?.total ?? 0 }
}

export async function dailyTotals(query: Pick<EntryQuery, 'from' | 'to' | 'memberId'>): Promise<DailyTotal[]> {
  const res = await apiFetch<{ dailyTotals?: DailyTotal[] } | null>('/api/time-entries/daily-totals', { query: present(query) })
  return res?.dailyTotals ?? []
}

/** Past entries that match the typed description (all recent ones without `q`). */
export async function entrySuggestions(q: string): Promise<EntrySuggestion[]> {
  const list = await apiFetch<EntrySuggestion[]>('/api/time-entries/suggestions', { query: q ? { q } : undefined })
  return Array.isArray(list) ? list : []
}

export const createEntry = (body: TimeEntryWrite) => apiFetch<TimeEntry>('/api/time-entries', { method: 'POST', body })

export const updateEntry = (id: string, body: TimeEntryWrite) => apiFetch<TimeEntry>(entryUrl(id), { method: 'PUT', body })

export async function deleteEntry(id: string): Promise<void> {
  await apiFetch(entryUrl(id), { method: 'DELETE' })
}

/** Links an entry to the same external item as `link` (which names its integration instance). */
export async function linkEntry(entryId: string, link: TimeEntryLink & { instanceId: string }): Promise<void> {
  await integrationsApi.link(entryId, link.instanceId, {
    linkType: link.linkType ?? 'issue',
    externalIssueId: link.externalIssueId,
    externalIssueKey: link.externalIssueKey,
    externalIssueTitle: link.externalIssueTitle ?? '',
    externalIssueUrl: link.externalIssueUrl ?? '',
    ...(link.externalProjectName ? { externalProjectName: link.externalProjectName } : {}),
    ...(link.activityId != null ? { activityId: link.activityId } : {}),
  })
}
