// The client-side report filters (client, project, tag, billable), their labels and their options.
import type { TimeEntry } from '../../core/records'

export interface ReportFilterSelection {
  clientIds: string[]
  projectIds: string[]
  tagIds: string[]
  billable: boolean | null
}

/** The period and the member are not filters in this sense. */
export function filtersActive(s: ReportFilterSelection): boolean {
  return s.clientIds.length > 0 || s.projectIds.length > 0 || s.tagIds.length > 0 || s.billable !== null
}

/** Keeps the entries that pass every active filter, in their order. The export leaves the client step out. */
export function filterEntries(
  entries: readonly TimeEntry[],
  s: ReportFilterSelection,
  { byClient = true }: { byClient?: boolean } = {},
): TimeEntry[] {
  const clients = byClient && s.clientIds.length ? new Set(s.clientIds) : null
  const projects = s.projectIds.length ? new Set(s.projectIds) : null
  const tags = s.tagIds.length ? new Set(s.tagIds) : null
  return entries.filter((e) => {
    if (clients) {
      const clientId = e.project?.clientId
      if (!clientId || !clients.has(clientId)) return false
    }
    if (projects) {
      const projectId = e.project?.id
      if (!projectId || !projects.has(projectId)) return false
    }
    if (tags && !(e.timeEntryTags ?? []).some((t) => tags.has(t.tag.id))) return false
    if (s.billable !== null && (e.billable ?? false) !== s.billable) return false
    return true
  })
}

const NOUNS = { client: 'Client', project: 'Project', tag: 'Tag' } as const

/** "Project" when nothing is chosen, else "1 project" / "3 projects". */
export function filterLabel(kind: keyof typeof NOUNS, count: number): string {
  if (count === 0) return NOUNS[kind]
  return `${count} ${kind}${count === 1 ? '' : 's'}`
}

export const BILLABLE_OPTIONS: { label: string; value: boolean | null }[] = [
  { label: 'All', value: null },
  { label: 'Billable', value: true },
  { label: 'Non-billable', value: false },
]

export function billableLabel(value: boolean | null): string {
  return BILLABLE_OPTIONS.find((o) => o.value === value)!.label
}

/** Names of the chosen items in the store's order, joined for the hover hint. */
export function selectedNames(items: readonly { id: string; name: string }[], ids: readonly string[]): string {
  const chosen = new Set(ids)
  return items.filter((i) => chosen.has(i.id)).map((i) => i.name).join(', ')
}
