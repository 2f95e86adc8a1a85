// Importing a file's worth of time entries in one request: the service stores all of them or none.
import { apiFetch } from './client'

export interface ImportLinkWrite {
  integrationId: string
  instanceId: string
  externalIssueId: string
  externalIssueKey: string
  externalIssueTitle: string
  externalIssueUrl: string
  externalProjectName: string | null
  activityId: number | null
}

export interface ImportEntryWrite {
  description: string
  billable: boolean
  startTime: string
  endTime: string | null
  projectName: string | null
  tagNames: string[]
  links?: ImportLinkWrite[]
}

export type ImportMappingWrite = { action: 'create' | 'skip' } | { action: 'match'; matchedId: string }

export interface ImportRequest {
  entries: ImportEntryWrite[]
  /** By the name as written in the file. */
  projectMappings: Record<string, ImportMappingWrite>
  tagMappings: Record<string, ImportMappingWrite>
}

export interface ImportResult {
  created: number
  newProjects: string[]
  newTags: string[]
  linksCreated: number
  linksPushed: number
}

/** `body`: the request, or its JSON already encoded (a file's worth is large to encode on the page's thread). */
export async function importEntries(body: ImportRequest | Blob): Promise<ImportResult> {
  const r = await apiFetch<Partial<ImportResult> | null>('/api/time-entries/import', { method: 'POST', body })
  return {
    created: r?.created ?? 0,
    newProjects: r?.newProjects ?? [],
    newTags: r?.newTags ?? [],
    linksCreated: r?.linksCreated ?? 0,
    linksPushed: r?.linksPushed ?? 0,
  }
}
